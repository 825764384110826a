#pragma once

#include <functional>

#include <QJsonValue>
#include <QObject>
#include <QString>

namespace pv {

// The object that a page's injected bridge calls over Qt WebChannel.
class ScriptMessageBridge : public QObject {
  Q_OBJECT

 public:
  using Deliver = std::function<void(const QString& name, const QJsonValue& body)>;
  ScriptMessageBridge(Deliver deliver, QObject* parent)
      : QObject(parent), deliver_(std::move(deliver)) {}

  Q_INVOKABLE void postMessage(const QString& name, const QJsonValue& body) {
    deliver_(name, body);
  }

 private:
  Deliver deliver_;
};

}  // namespace pv
