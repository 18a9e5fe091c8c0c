#pragma once

// A store and its message actions talking to a loopback HTTP server that stands in for the
// service, with the gateway's sender replaced by a recorder. start() once per test case, reset()
// before each test.

#include "http_test_server.h"
#include "messages/message_actions.h"
#include "net/api.h"
#include "net/api_client.h"
#include "net/node_list.h"
#include "state/app_store.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <memory>

namespace vemra::client::testing {

struct LoopbackClient {
    QNetworkAccessManager manager;
    net::test::HttpTestServer server;
    std::unique_ptr<net::NodeList> nodes;
    std::unique_ptr<net::ApiClient> client;
    std::unique_ptr<net::Api> api;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<MessageActions> actions;
    // What the gateway would have written, while it counts as open.
    bool gatewayOpen = true;
    QList<QJsonObject> frames;

    bool start()
    {
        manager.setProxy(QNetworkProxy::NoProxy);
        return server.start();
    }

    // A fresh store holding `state`, the server answering `fallback` to every unscripted request.
    void reset(const AppState& state, const net::test::Scripted& fallback)
    {
        actions.reset();
        store.reset();
        server.clear();
        server.setFallback(fallback);
        nodes = std::make_unique<net::NodeList>(&manager, server.baseUrl());
        client = std::make_unique<net::ApiClient>(&manager, nodes.get(), [] { return QStringLiteral("tok"); });
        api = std::make_unique<net::Api>(*client);
        store = std::make_unique<AppStore>(nullptr);
        store->apply(state);
        actions = std::make_unique<MessageActions>(store.get(), api.get());
        gatewayOpen = true;
        frames.clear();
        store->setSendWsMessage([this](const QJsonObject& frame) {
            if (!gatewayOpen)
                return false;
            frames << frame;
            return true;
        });
    }

    // Ends the test's client before the next one is made (pending answers find nothing).
    void release()
    {
        actions.reset();
        store.reset();
    }

    QStringList frameTypes() const
    {
        QStringList out;
        for (const QJsonObject& f : frames)
            out << f.value(QStringLiteral("type")).toString();
        return out;
    }
    QList<QJsonObject> framesOfType(const QString& type) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& f : frames) {
            if (f.value(QStringLiteral("type")).toString() == type)
                out << f;
        }
        return out;
    }
};

} // namespace vemra::client::testing
