#pragma once

#include <QQuickView>
#include <functional>

namespace vemra::host {

// The one window "main", in which the client's QML root is shown. A close request asks
// `closeHandler` whether the window may really close; when it answers false the close is
// cancelled (the handler hides the window itself).
class MainWindow : public QQuickView {
    Q_OBJECT
public:
    explicit MainWindow(QQmlEngine* engine);

    std::function<bool()> closeHandler;

protected:
    bool event(QEvent* event) override;
};

} // namespace vemra::host
