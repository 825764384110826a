// The development backend: serves the sample data set to a development build
// of the program, e.g.
//   pravik-devbackend --listen http://127.0.0.1:3000 [--data FILE]
//                     [--firestore 127.0.0.1:8080 --project pravik-development]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrl>
#include <iostream>
#include <memory>

#include "devbackend/DevBackendServer.h"
#include "devbackend/FirestoreSeeding.h"

using namespace pv;
using namespace pv::devbackend;

namespace {

// The emulator may still be starting: try for a minute.
void seedWhenReady(QNetworkAccessManager& network, std::string hostPort, std::string project,
                   const SampleData& data, int attemptsLeft) {
  // Each attempt is one commit. After a failure a one-second timer starts the next attempt while
  // attemptsLeft exceeds 1, so 60 attempts span about a minute plus request times. Success prints
  // the note count, and only the last failure is reported.
  seedFirestore(network, hostPort, project, data,
                [&network, hostPort, project, &data, attemptsLeft](Status status) {
                  if (status) {
                    std::cout << "wrote " << data.notes.size() << " notes into the emulator at "
                              << hostPort << std::endl;
                  } else if (attemptsLeft > 1) {
                    // network is captured by reference. It lives in main until app.exec returns,
                    // while hostPort and project are copied into each timer.
                    QTimer::singleShot(1000, [&network, hostPort, project, &data, attemptsLeft] {
                      seedWhenReady(network, hostPort, project, data, attemptsLeft - 1);
                    });
                  } else {
                    std::cerr << "pravik-devbackend: " << status.message << std::endl;
                  }
                });
}

}  // namespace

// Exits with 2 for unreadable data or a bad address and 1 when an address cannot be bound.
// Otherwise it runs the event loop and returns its code.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("Serves a sample data set to a development build of Pravik.");
  parser.addHelpOption();
  QCommandLineOption data("data", "The sample data set (JSON).", "file", PV_SAMPLE_DATA);
  QCommandLineOption listen("listen", "An http://127.0.0.1:PORT address to serve on (repeatable).",
                            "url");
  QCommandLineOption firestore("firestore", "A Firestore emulator to write the notes into.",
                               "host:port");
  QCommandLineOption project("project", "The emulator's project id.", "id", "pravik-development");
  parser.addOptions({data, listen, firestore, project});
  parser.process(app);

  auto sample = loadSampleData(parser.value(data).toStdString());
  if (!sample) {
    std::cerr << "pravik-devbackend: " << sample.error().message << std::endl;
    return 2;
  }
  QStringList addresses = parser.values(listen);
  if (addresses.isEmpty()) addresses << "http://127.0.0.1:3000";
  addresses.removeDuplicates();

  DevBackendServer server(sample.value());
  for (const auto& text : addresses) {
    QUrl url(text, QUrl::StrictMode);
    // The host must be a literal IP, since QHostAddress of a name such as "localhost" is null and
    // is rejected below.
    QHostAddress host(url.host());
    if (!url.isValid() || url.scheme() != "http" || host.isNull() || url.port() <= 0) {
      std::cerr << "pravik-devbackend: not an http://ADDRESS:PORT: " << text.toStdString()
                << std::endl;
      return 2;
    }
    // listen returns the bound port, or 0 when binding fails.
    if (server.listen(host, quint16(url.port())) == 0) {
      std::cerr << "pravik-devbackend: cannot listen on " << text.toStdString() << std::endl;
      return 1;
    }
    std::cout << "serving on " << text.toStdString() << std::endl;
  }

  QNetworkAccessManager network;
  // Seeding starts after every address is listening and proceeds inside the event loop. The server
  // keeps serving even if every attempt fails.
  if (parser.isSet(firestore)) {
    seedWhenReady(network, parser.value(firestore).toStdString(),
                  parser.value(project).toStdString(), sample.value(), 60);
  }
  return app.exec();
}
