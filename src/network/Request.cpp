#include "network/Request.h"

#include <QHttpMultiPart>
#include <iostream>

#include "network/RequestParts.h"

namespace pv {
namespace {

std::string dumpJSON(const Json& value) {
  // Replacement keeps invalid UTF-8 from a stored text from throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A parameter's value as a form part carries it: a text as it is.
std::string printedValue(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  return dumpJSON(value);
}

// A quote or line break in a name would end the header field early.
std::string dispositionName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

}  // namespace

void printRequestLine(const APIDefinition& definition) {
  std::cout << "INCOMING method: " << printedName(definition.method())
            << ", url: " << requestURL(definition) << std::endl;
}

HTTPRequest encodeRequest(const APIDefinition& definition) {
  HTTPRequest http;
  http.method = definition.method();
  http.url = requestURL(definition);
  http.headers = requestHeaders(definition);
  http.timeout = definition.timeout();
  if (auto parameters = definition.parameters()) {
    if (http.method == QZHTTPMethod::get) {
      http.url = urlWithQuery(http.url, *parameters);
    } else {
      http.body = QByteArray::fromStdString(dumpJSON(*parameters));
      if (!http.headers.value("Content-Type")) http.headers.set("Content-Type", "application/json");
    }
  }
  return http;
}

QHttpMultiPart* multipartForm(const APIDefinition& definition) {
  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  definition.multipartFormBuilder(*form);
  if (auto parameters = definition.parameters(); parameters && parameters->is_object()) {
    for (auto it = parameters->begin(); it != parameters->end(); ++it) {
      QHttpPart part;
      part.setHeader(
          QNetworkRequest::ContentDispositionHeader,
          QString::fromStdString("form-data; name=\"" + dispositionName(it.key()) + "\""));
      part.setBody(QByteArray::fromStdString(printedValue(it.value())));
      form->append(part);
    }
  }
  return form;
}

}  // namespace pv
