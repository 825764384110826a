#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>

namespace pv {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// What the program offers. Qt asks it for a type's bytes when another
// client converts the selection to that type; a TARGETS request only lists
// the formats, so a fetch of text/html or text/plain is a paste.
class Offer final : public QMimeData {
 public:
  // Runs at each fetch of text/html or text/plain.
  std::function<void()> onFetched;

  // For the program's own reads, which are no fetch.
  QByteArray stored(const QString& type) const {
    return QMimeData::retrieveData(type, QMetaType(QMetaType::QByteArray)).toByteArray();
  }

 protected:
  QVariant retrieveData(const QString& type, QMetaType metaType) const override {
    QVariant value = QMimeData::retrieveData(type, metaType);
    if (onFetched && value.isValid() &&
        (type == QLatin1String(pasteboardtype::kHTML) ||
         type == QLatin1String(pasteboardtype::kString))) {
      onFetched();
    }
    return value;
  }
};

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

}  // namespace

struct QtPasteboard::Impl {
  // Qt owns the offer and deletes it when another program takes the
  // clipboard over.
  QPointer<Offer> offer;
  // Handlers run from here, after Qt has delivered the data: the handler
  // may replace the offer that is being read.
  QObject context;

  bool owns() const { return offer && clipboard()->mimeData(QClipboard::Clipboard) == offer; }
};

QtPasteboard::QtPasteboard() : impl_(std::make_unique<Impl>()) {}

QtPasteboard::~QtPasteboard() {
  if (impl_->offer) impl_->offer->onFetched = nullptr;
}

void QtPasteboard::clearContents() {
  clipboard()->clear(QClipboard::Clipboard);
  impl_->offer = nullptr;
}

void QtPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
  if (impl_->offer) impl_->offer->onFetched = nullptr;
  bool empty = true;
  for (const auto& item : items) empty = empty && item.entries.empty();
  if (empty) {
    clearContents();
    return;
  }
  auto* offer = new Offer;
  for (const auto& item : items) {
    for (const auto& [type, bytes] : item.entries) {
      QString format = qt(type);
      if (!offer->hasFormat(format)) {
        offer->setData(format, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
      }
    }
  }
  clipboard()->setMimeData(offer, QClipboard::Clipboard);
  impl_->offer = offer;
}

std::optional<std::string> QtPasteboard::data(const std::string& type) {
  QString format = qt(type);
  if (impl_->owns()) {
    if (!impl_->offer->hasFormat(format)) return std::nullopt;
    return impl_->offer->stored(format).toStdString();
  }
  const QMimeData* mime = clipboard()->mimeData(QClipboard::Clipboard);
  if (!mime) return std::nullopt;
  // An empty transfer cannot be told from a failed one: both count as none.
  if (type == pasteboardtype::kString) {
    // Not hasText(): that also holds for a list of files.
    if (!mime->hasFormat(format) && !mime->hasFormat(QStringLiteral("text/plain;charset=utf-8"))) {
      return std::nullopt;
    }
    QString text = mime->text();
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
  }
  if (!mime->hasFormat(format)) return std::nullopt;
  QByteArray bytes = mime->data(format);
  if (bytes.isEmpty()) return std::nullopt;
  return bytes.toStdString();
}

void QtPasteboard::setFetchedHandler(std::function<void()> handler) {
  if (!impl_->owns()) return;
  QPointer<QObject> context = &impl_->context;
  impl_->offer->onFetched = [context, handler = std::move(handler)] {
    if (context) QMetaObject::invokeMethod(context, handler, Qt::QueuedConnection);
  };
}

}  // namespace pv
