pragma Singleton
import QtQuick

// The client's colours and sizes, one place for every view.
QtObject {
    // Surfaces, darkest first.
    readonly property color window: "#0a0a0a"
    readonly property color rail: "#060608"
    readonly property color sidebar: "#101014"
    readonly property color content: "#0e0e12"
    readonly property color raised: "#16161c"
    readonly property color hover: "#1d1d25"
    readonly property color selected: "#26262f"
    readonly property color border: "#2c2c36"

    // Text.
    readonly property color text: "#ededed"
    readonly property color muted: "#9a9aa6"
    readonly property color faint: "#5c5c68"

    // Accents and states.
    readonly property color accent: "#6366f1"
    readonly property color accentSoft: "#818cf8"
    readonly property color link: "#818cf8"
    readonly property color mention: "#a5b4fc"
    readonly property color success: "#16a34a"
    readonly property color danger: "#dc2626"
    readonly property color error: "#f87171"
    readonly property color info: "#312e81"
    readonly property color badge: "#ef4444"
    readonly property color online: "#22c55e"
    readonly property color idle: "#eab308"
    readonly property color dnd: "#ef4444"
    readonly property color offline: "#6b7280"

    // Message bubbles.
    readonly property color ownBubble: "#3730a3"
    readonly property color otherBubble: "#1c1c24"
    readonly property color highlight: "#7c3aed"
    readonly property color chatHighlight: "#3b2566" // a message scrolled to, briefly
    readonly property color reaction: "#1f1f29"
    readonly property color reactionMine: "#2e2a6b"
    readonly property color overlayShade: "#d9000000" // behind the media viewer

    // Type sizes (pixels).
    readonly property int small: 12
    readonly property int body: 14
    readonly property int title: 16
    readonly property string fontFamily: "Inter"
}
