pragma Singleton
import QtQml

// Where any view asks for the root view's own screens: the settings screen (the sidebar's gear,
// the compact server list's title, the compact profile page). The root view answers.
QtObject {
    signal settingsRequested()

    function openSettings() { settingsRequested() }
}
