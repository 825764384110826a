// The road's figures on the real display: expansion latency, memory of the
// program's whole process tree beside a bare web page's, and start-up. Run
// by scripts/road-figures; each prints "FIGURE name: value unit" lines.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <optional>

#include "Desktop.h"
#include "Figures.h"
#include "PasteTarget.h"
#include "ProcessTree.h"
#include "RoadSession.h"
#include "SampleNotes.h"
#include "model/notes/NoteV3.h"
#include "support/firestore/FirestoreRest.h"
#include "support/qt/EventLoop.h"

namespace pv::e2e {
namespace {

class Figures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::ensureApplication();
    if (!std::getenv("DISPLAY")) return;
    session = new RoadSession;
    qt = new PasteTarget(PV_QT_TARGET, "pv-e2e-qt-target");
    ready = session->startBackend() && qt->start();
  }
  static void TearDownTestSuite() {
    delete qt;
    delete session;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs scripts/with-test-session";
    ASSERT_TRUE(ready);
  }

  static bool synced() {
    return test::waitUntil([] { return NoteV3::noteCountOfUser(session->sample().user.uid) == 12; },
                           60000);
  }

  // The popover that a start or a sign-in opens takes the focus once it
  // shows: the targets are typed into after that.
  static bool popoverSettled(const char* expected) {
    bool shown = session->openPopover(expected);
    test::spin(500);
    return shown;
  }

  static void startSignedIn() {
    ASSERT_TRUE(session->startProgram());
    ASSERT_TRUE(session->waitForTrayIcon());
    ASSERT_TRUE(session->signIn());
    ASSERT_TRUE(synced());
    ASSERT_TRUE(popoverSettled("Logout"));
  }

  // Types the abbreviation into the emptied Qt target: the milliseconds from
  // its last key-up to the note's text, or none when the text never came.
  static std::optional<double> expandOnce() {
    if (!qt->focus() || !qt->clear()) return std::nullopt;
    size_t from = qt->events().size();
    xdo::type(kAbbreviation, 15);
    bool arrived = qt->waitFor(
        [](const QJsonObject& c) {
          return c.value("text").toString().toStdString().find(kNoteText) != std::string::npos;
        },
        5000);
    qt->settled(250, 2000);
    if (!arrived) return std::nullopt;
    double keyUp = 0, text = 0;
    auto& events = qt->events();
    for (size_t e = from; e < events.size(); ++e) {
      const auto& event = events[e];
      if (event.kind == "keyup" && event.fields.value("text").toString() == "n" && text == 0)
        keyUp = event.t;
      if (event.kind == "changed" && text == 0 &&
          event.fields.value("text").toString().toStdString().find(kNoteText) != std::string::npos)
        text = event.t;
    }
    if (keyUp > 0 && text > keyUp) return text - keyUp;
    return std::nullopt;
  }

  static void printLatencies(const std::string& prefix, const std::vector<double>& latencies,
                             int tries) {
    Spread spread = spreadOf(latencies);
    printFigure(prefix + ".expansions_measured", double(latencies.size()),
                "of " + std::to_string(tries));
    printFigure(prefix + ".median", spread.median, "ms");
    printFigure(prefix + ".p95", spread.p95, "ms");
    printFigure(prefix + ".min", spread.min, "ms");
    printFigure(prefix + ".max", spread.max, "ms");
  }

  static inline RoadSession* session = nullptr;
  static inline PasteTarget* qt = nullptr;
  static inline bool ready = false;
  static constexpr const char* kAbbreviation = "phn";
  static constexpr const char* kNoteText = "+1 555 0100";
};

TEST_F(Figures, MemoryOfTheProcessTreeBesideABarePage) {
  PasteTarget bare(PV_WEB_TARGET, "pv-e2e-bare-page");
  ASSERT_TRUE(bare.start());
  // Past the start-up peak, as the program's figure is.
  test::spin(8000);
  double barePss = double(treePssKiB(bare.pid())) / 1024.0;
  printFigure("memory.bare_page_tree_pss", barePss, "MB");

  startSignedIn();
  test::spin(4500);
  long pid = session->programPid();
  double idle = double(treePssKiB(pid)) / 1024.0;
  printFigure("memory.program_tree_pss_idle_after_sync", idle, "MB");
  printFigure("memory.program_processes", double(processTree(pid).size()), "processes");
  printFigure("memory.program_renderers", double(rendererCount(pid)), "renderers");

  auto content = qt->typeAndSettle("", kAbbreviation, kNoteText);
  ASSERT_NE(content.value("text").toString().toStdString().find(kNoteText), std::string::npos);
  test::spin(3000);
  double after = double(treePssKiB(pid)) / 1024.0;
  printFigure("memory.program_tree_pss_after_one_expansion", after, "MB");
  printFigure("memory.program_minus_bare_after_one_expansion", after - barePss, "MB");
  // Refreshed after the program's own, in the same run.
  printFigure("memory.bare_page_tree_pss_again", double(treePssKiB(bare.pid())) / 1024.0, "MB");
}

TEST_F(Figures, ExpansionLatencyFromTheLastKeyUpToTheText) {
  if (!session->program()) startSignedIn();
  ASSERT_TRUE(synced());
  std::vector<double> latencies;
  int failures = 0;
  for (int i = 0; i < 50; ++i) {
    if (auto latency = expandOnce())
      latencies.push_back(*latency);
    else
      ++failures;
  }
  printLatencies("latency", latencies, 50);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(latencies.size(), 50u);
}

// Signed in from the keychain: from exec to the icon, and to the first
// expansion that works (probed by typing every few hundred milliseconds).
TEST_F(Figures, StartUpToTheTrayIconAndTheFirstExpansion) {
  if (!session->program()) startSignedIn();
  ASSERT_TRUE(session->quitProgram());
  test::spin(1000);
  double exec = now();
  ASSERT_TRUE(session->startProgram());
  double icon = 0;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        if (session->waitForTrayIcon(0)) icon = now();
        return icon > 0;
      },
      20000));
  printFigure("startup.exec_to_tray_icon", icon - exec, "ms");
  ASSERT_TRUE(popoverSettled("Logout"));

  double expanded = 0;
  for (int attempt = 0; attempt < 60 && expanded == 0; ++attempt) {
    ASSERT_TRUE(qt->focus());
    ASSERT_TRUE(qt->clear());
    size_t from = qt->events().size();
    xdo::type(kAbbreviation, 5);
    if (qt->waitFor(
            [](const QJsonObject& c) {
              return c.value("text").toString().toStdString().find(kNoteText) != std::string::npos;
            },
            300)) {
      for (size_t e = from; e < qt->events().size(); ++e)
        if (qt->events()[e].kind == "changed" && expanded == 0) expanded = qt->events()[e].t;
      if (expanded == 0) expanded = now();
    }
  }
  ASSERT_GT(expanded, 0) << "no expansion within the probes";
  printFigure("startup.exec_to_first_expansion_upper_bound", expanded - exec, "ms");
}

// Typing while 10,000 changed notes are written into the realtime database
// of the user's workspace, 500 to a commit every 1.2 s (about 24 s), as a
// busy team's import would: each reaches the program through its listener.
// Last: the program keeps the 10,000 notes.
TEST_F(Figures, ExpansionLatencyDuringABurstOf10000NoteChanges) {
  if (!session->program()) startSignedIn();
  ASSERT_TRUE(synced());
  const std::string emulator = session->emulatorHost();
  ASSERT_FALSE(emulator.empty()) << "needs the session's Firestore emulator";
  // The backend's own seeding would replace what is written before it ends.
  ASSERT_TRUE(session->waitForNotesInEmulator());
  const std::string workspace = session->sample().user.workspaceID;
  const std::string uid = session->sample().user.uid;
  const int64_t before = NoteV3::noteCountOfUser(uid);
  constexpr int kNotes = 10000, kPerCommit = 500;

  test::FirestoreRestClient firestore(emulator, RoadSession::projectId());
  const int64_t updatedAt = QDateTime::currentSecsSinceEpoch() + 5;
  QStringList bodies;
  for (int commit = 0; commit < kNotes / kPerCommit; ++commit) {
    std::vector<std::pair<std::vector<std::string>, Json>> documents;
    for (int i = commit * kPerCommit; i < (commit + 1) * kPerCommit; ++i) {
      std::string id = "burst-" + std::to_string(i);
      Json paragraph = {{"type", "paragraph"},
                        {"content", {{{"type", "text"}, {"text", "Imported note " + id}}}}};
      documents.push_back({{"workspaces", workspace, "notes", id},
                           {{"id", id},
                            {"title", "Imported " + id},
                            {"workspace_id", workspace},
                            {"created_at", updatedAt},
                            {"updated_at", updatedAt},
                            {"content", {{"type", "doc"}, {"content", {paragraph}}}}}});
    }
    QString file = QString::fromStdString(session->home()) + "/burst-" + QString::number(commit);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(firestore.commitBody(documents)));
    bodies << file;
  }
  // Written by another process, so that typing and writing overlap.
  QProcess writer;
  QString script =
      "for f in \"$@\"; do curl -s -o /dev/null -X POST -H "
      "'Content-Type: application/json' --data-binary @\"$f\" '" +
      QString::fromStdString(firestore.commitURL()) + "'; sleep 1.2; done";
  writer.start("sh", QStringList{"-c", script, "writer"} + bodies);
  ASSERT_TRUE(writer.waitForStarted(5000));
  double start = now();
  double allStored = 0;
  std::vector<double> latencies;
  int tries = 0;
  while (now() - start < 180000 && allStored == 0) {
    ++tries;
    if (auto latency = expandOnce()) latencies.push_back(*latency);
    if (writer.state() == QProcess::NotRunning && NoteV3::noteCountOfUser(uid) >= before + kNotes)
      allStored = now();
  }
  writer.waitForFinished(60000);
  printLatencies("burst.latency", latencies, tries);
  printFigure("burst.failed_expansions", double(tries - int(latencies.size())), "expansions");
  printFigure("burst.notes_stored", double(NoteV3::noteCountOfUser(uid) - before), "notes");
  if (allStored > 0) printFigure("burst.ms_until_all_stored", allStored - start, "ms");
  EXPECT_GT(allStored, 0) << "not every note of the burst was stored";
  EXPECT_EQ(latencies.size(), size_t(tries));
}

}  // namespace
}  // namespace pv::e2e
