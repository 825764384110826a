#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>

namespace pv {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QClipboard::Mode modeOf(Selection selection) {
  return selection == Selection::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

// What the program offers. Qt asks it for a type's bytes when another
// client converts the selection to that type; a TARGETS request only lists
// the formats, so a fetch of a type is a paste.
class Offer final : public QMimeData {
 public:
  std::function<void(const QString& type)> onFetched;

  // For the program's own reads, which are no fetch.
  QByteArray stored(const QString& type) const {
    return QMimeData::retrieveData(type, QMetaType(QMetaType::QByteArray)).toByteArray();
  }

 protected:
  QVariant retrieveData(const QString& type, QMetaType metaType) const override {
    QVariant value = QMimeData::retrieveData(type, metaType);
    if (onFetched && value.isValid()) onFetched(type);
    return value;
  }
};

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

bool isTextOrHTML(const std::string& type) {
  return type == pasteboardtype::kString || type == pasteboardtype::kHTML;
}

}  // namespace

struct QtPasteboard::Impl {
  // Qt owns the offers and deletes one when another program takes its
  // selection over.
  QPointer<Offer> offers[2];
  // Handlers run from here, after Qt has delivered the data: the handler
  // may replace the offer that is being read.
  QObject context;

  QPointer<Offer>& offer(Selection selection) {
    return offers[selection == Selection::primary ? 1 : 0];
  }
  bool owns(Selection selection) {
    QPointer<Offer>& current = offer(selection);
    return current && clipboard()->mimeData(modeOf(selection)) == current;
  }
  void dropHandler(Selection selection) {
    if (offer(selection)) offer(selection)->onFetched = nullptr;
  }
};

QtPasteboard::QtPasteboard() : impl_(std::make_unique<Impl>()) {}

QtPasteboard::~QtPasteboard() {
  impl_->dropHandler(Selection::clipboard);
  impl_->dropHandler(Selection::primary);
}

void QtPasteboard::clearContents(Selection selection) {
  impl_->dropHandler(selection);
  clipboard()->clear(modeOf(selection));
  impl_->offer(selection) = nullptr;
}

void QtPasteboard::writeItems(const std::vector<PasteboardItem>& items, Selection selection) {
  impl_->dropHandler(selection);
  bool empty = true;
  for (const auto& item : items) empty = empty && item.entries.empty();
  if (empty) {
    clearContents(selection);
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
  clipboard()->setMimeData(offer, modeOf(selection));
  impl_->offer(selection) = offer;
}

PasteboardContents QtPasteboard::readContents(Selection selection,
                                              const PasteboardReadLimits& limits) {
  PasteboardContents contents;
  const QMimeData* mime = impl_->owns(selection) ? impl_->offer(selection).data()
                                                 : clipboard()->mimeData(modeOf(selection));
  if (!mime) return contents;
  size_t total = 0;
  std::vector<std::string> others;
  for (const QString& format : mime->formats()) {
    std::string type = format.toStdString();
    if (type.find('/') == std::string::npos || contents.find(type)) continue;
    if (!isTextOrHTML(type)) {
      others.push_back(type);
      continue;
    }
    std::string bytes;
    if (mime == impl_->offer(selection).data()) {
      bytes = impl_->offer(selection)->stored(format).toStdString();
    } else if (type == pasteboardtype::kString) {
      bytes = mime->text().toStdString();
    } else {
      bytes = mime->data(format).toStdString();
    }
    total += bytes.size();
    contents.entries.emplace_back(type, std::move(bytes));
  }
  for (size_t i = 0; i < others.size(); ++i) {
    QString format = qt(others[i]);
    QByteArray bytes = mime == impl_->offer(selection).data()
                           ? impl_->offer(selection)->stored(format)
                           : mime->data(format);
    total += static_cast<size_t>(bytes.size());
    if (total > limits.byteCap) {
      std::erase_if(contents.entries, [](const auto& entry) { return !isTextOrHTML(entry.first); });
      contents.dropped.assign(others.begin(), others.end());
      break;
    }
    contents.entries.emplace_back(others[i], bytes.toStdString());
  }
  return contents;
}

void QtPasteboard::setFetchedHandler(std::function<void(const PasteboardFetch&)> handler) {
  for (Selection selection : {Selection::clipboard, Selection::primary}) {
    if (!impl_->owns(selection)) continue;
    QPointer<QObject> context = &impl_->context;
    impl_->offer(selection)->onFetched = [context, handler, selection](const QString& type) {
      if (!context) return;
      PasteboardFetch fetch;
      fetch.selection = selection;
      fetch.type = type.toStdString();
      QMetaObject::invokeMethod(
          context, [handler, fetch] { handler(fetch); }, Qt::QueuedConnection);
    };
  }
}

}  // namespace pv
