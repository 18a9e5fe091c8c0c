#pragma once

// One signed-in user of an end-to-end test: a client root against the local service and the real
// root view in a window of its own, driven with the mouse and keyboard as a person would. The
// helpers fail the current test (and return) when what they look for does not show in time.

#include "devservice_process.h"
#include "frame/client_root.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace vemra::client::e2e {

using Match = std::function<bool(QQuickItem*)>;

Match named(const QString& name);
Match namedWithText(const QString& name, const QString& text);
// The first effectively visible item below `from` (depth first, in child order) that matches.
QQuickItem* findItem(QQuickItem* from, const Match& match);
// Every text shown below `item`, for checks and for failure messages.
QStringList textsBelow(QQuickItem* item);

struct UserWindow {
    explicit UserWindow(QString label)
        : label(std::move(label))
    { }

    QString label;
    QTemporaryDir dir;
    std::unique_ptr<ClientRoot> root;
    std::unique_ptr<QQuickView> view;

    // Starts the client root and shows the root view in a 1280 × 800 window.
    void open(const net::test::DevServiceProcess& service);
    // A new account signed in through the window's client, done once the realtime connection
    // is open and the window shows the main screen.
    void signUp(const net::test::DevServiceProcess& service, const QString& nickname, const QString& email);
    // The view goes before the root it shows.
    void close();

    QQuickItem* find(const Match& match) const;
    // A click at the centre of the first visible match, once two frames in a row drew it at the
    // same place (a new popup places its rows only with its first frame).
    void click(const Match& match, const char* what, Qt::MouseButton button = Qt::LeftButton);
    // Brings the window to the front and gives it the keyboard, as the user's click on it does.
    bool activate();
    // Types into whatever has the keyboard focus, one key at a time.
    void type(const QString& text);
    // The shown chat view's composer field.
    QQuickItem* composerInput() const;
    // Types into the composer (after a click into it, or where the keyboard already is) and sends
    // with Enter; done once the field empties.
    void sendFromComposer(const QString& text, bool clickIntoField);
    // "Вступить по ссылке" at home, the link typed into the dialog, Enter.
    void joinByLink(const QString& link);
    // Saves the window as `<folder>/<name>.png`; `folder` is below $VEMRA_TEST_ARTIFACTS, else
    // below <build>/test-artifacts. The pointer first rests on `restOn` when it shows.
    void save(const QString& folder, const QString& name, const QString& restOn = {});

private:
    bool centreOf(QQuickItem* item, QPoint* at) const;
    bool settledCentre(const Match& match, QPoint* at);
};

// Two people over one local service, each in a window of their own: "Алиса" (A) and "Борис" (B).
struct TwoUserWindows {
    net::test::DevServiceProcess service;
    UserWindow a { QStringLiteral("A") };
    UserWindow b { QStringLiteral("B") };

    // Starts the service, opens both windows and signs both up; fails the test on any error.
    void start();
    void stop();
};

} // namespace vemra::client::e2e
