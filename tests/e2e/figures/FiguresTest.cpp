// The road's figures on the real display: expansion latency (to the paste
// chord and to the text, in applications from Debian beside the Qt target,
// also during a burst of realtime note changes), how
// long other clients of the display wait on the server meanwhile, storms at
// 1 ms per key, memory of the program's whole process tree beside a bare web
// page's, and start-up. Run by scripts/road-figures; each prints
// "FIGURE name: value unit" lines.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <optional>

#include "Desktop.h"
#include "DesktopApp.h"
#include "Figures.h"
#include "PasteTarget.h"
#include "ProcessTree.h"
#include "RoadSession.h"
#include "SampleNotes.h"
#include "TypingStorm.h"
#include "XServerWatch.h"
#include "expansion/PasteOutput.h"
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

  // One expansion typed into the emptied Qt target at 15 ms per key: when
  // the typing began, when its last key went up and when the note's text
  // arrived (0 where the target did not tell); none when the text never came.
  struct Expansion {
    double typing = 0;
    double keyUp = 0;
    double text = 0;
  };
  static std::optional<Expansion> expandOnce() {
    if (!qt->focus() || !qt->clear()) return std::nullopt;
    size_t from = qt->events().size();
    Expansion expansion;
    expansion.typing = now();
    xdo::type(kAbbreviation, 15);
    bool arrived = qt->waitFor(
        [](const QJsonObject& c) {
          return c.value("text").toString().toStdString().find(kNoteText) != std::string::npos;
        },
        5000);
    qt->settled(250, 2000);
    if (!arrived) return std::nullopt;
    auto& events = qt->events();
    for (size_t e = from; e < events.size(); ++e) {
      const auto& event = events[e];
      if (event.kind == "keyup" && event.fields.value("text").toString() == "n" &&
          expansion.text == 0)
        expansion.keyUp = event.t;
      if (event.kind == "changed" && expansion.text == 0 &&
          event.fields.value("text").toString().toStdString().find(kNoteText) != std::string::npos)
        expansion.text = event.t;
    }
    return expansion;
  }

  static void printSpread(const std::string& name, const std::vector<double>& samples, int tries) {
    Spread spread = spreadOf(samples);
    printFigure(name + ".measured", double(samples.size()), "of " + std::to_string(tries));
    printFigure(name + ".median", spread.median, "ms");
    printFigure(name + ".p95", spread.p95, "ms");
    printFigure(name + ".min", spread.min, "ms");
    printFigure(name + ".max", spread.max, "ms");
  }

  static inline RoadSession* session = nullptr;
  static inline PasteTarget* qt = nullptr;
  static inline bool ready = false;
  static constexpr const char* kAbbreviation = ";phn";
  static constexpr const char* kNoteText = "+1 555 0100";
};

// The PSS of each process of the tree, by what it is for, in order.
void printProcesses(const std::string& prefix, long pid) {
  std::map<std::string, int> seen;
  for (long member : processTree(pid)) {
    std::string type = processType(member);
    int n = seen[type]++;
    printFigure(prefix + type + (n ? "_" + std::to_string(n + 1) : ""),
                double(pssKiB(member)) / 1024.0, "MB");
  }
}

// Beside two bare pages, all measured at the same moment: PSS splits each
// shared page among the processes that map it, the other trees' and other
// programs' on the machine among them, so only figures taken together
// compare. The USS, the pages of the tree's own, does not move with them.
TEST_F(Figures, MemoryOfTheProcessTreeBesideABarePage) {
  PasteTarget bare(PV_BARE_PAGE, "pv-e2e-bare-page");
  QProcessEnvironment hiddenEnvironment = QProcessEnvironment::systemEnvironment();
  hiddenEnvironment.insert("PV_BARE_PAGE_HIDDEN", "1");
  PasteTarget hidden(PV_BARE_PAGE, "pv-e2e-hidden-bare-page", hiddenEnvironment);
  ASSERT_TRUE(bare.start());
  ASSERT_TRUE(hidden.start());
  ASSERT_NO_FATAL_FAILURE(startSignedIn());
  // Past the start-up peaks.
  test::spin(8000);
  long pid = session->programPid();
  auto measure = [&](const std::string& when) {
    const std::pair<const char*, long> trees[] = {
        {"program", pid}, {"bare_page", bare.pid()}, {"hidden_bare_page", hidden.pid()}};
    for (const auto& [name, root] : trees) {
      printFigure("memory." + when + "." + name + "_tree_pss", double(treePssKiB(root)) / 1024.0,
                  "MB");
      printFigure("memory." + when + "." + name + "_tree_uss", double(treeUssKiB(root)) / 1024.0,
                  "MB");
    }
    double program = double(treePssKiB(pid)), page = double(treePssKiB(bare.pid()));
    printFigure("memory." + when + ".program_minus_bare_page_pss", (program - page) / 1024.0, "MB");
  };
  measure("idle_after_sync");
  printFigure("memory.program_processes", double(processTree(pid).size()), "processes");
  printFigure("memory.program_renderers", double(rendererCount(pid)), "renderers");
  printProcesses("memory.program_process_pss.", pid);
  printProcesses("memory.bare_page_process_pss.", bare.pid());
  printProcesses("memory.hidden_bare_page_process_pss.", hidden.pid());

  auto content = qt->typeAndSettle("", kAbbreviation, kNoteText);
  ASSERT_NE(content.value("text").toString().toStdString().find(kNoteText), std::string::npos);
  test::spin(3000);
  measure("after_one_expansion");
}

// 50 expansions typed at 15 ms per key. Beside the latencies, how long
// another client of the display waits on the server: the longest round trip
// of the probe while an expansion is on its way, and, for comparison, in a
// quiet spell of the same length right after it.
TEST_F(Figures, ExpansionLatencyFromTheLastKeyUpToTheChordAndTheText) {
  if (!session->program()) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
  }
  ASSERT_TRUE(synced());
  XServerWatch watch;
  ASSERT_TRUE(watch.start());
  const uint8_t lastLetter = watch.keycode("n"), chordKey = watch.keycode("v");
  ASSERT_NE(lastLetter, 0);
  ASSERT_NE(chordKey, 0);
  std::vector<double> toText, toChord, pressToText, stalls, quietStalls;
  int failures = 0;
  for (int i = 0; i < 50; ++i) {
    std::optional<Expansion> expansion = expandOnce();
    if (!expansion) {
      ++failures;
      continue;
    }
    const double typing = expansion->typing, keyUp = expansion->keyUp, text = expansion->text;
    if (keyUp > 0 && text > keyUp) toText.push_back(text - keyUp);
    // The same moments as the server handled them, for the chord.
    auto press = watch.firstKey(typing, lastLetter, true);
    auto release = watch.firstKey(typing, lastLetter, false);
    auto chord = release ? watch.firstKey(release->t, chordKey, true) : std::nullopt;
    if (release && chord) toChord.push_back(chord->t - release->t);
    if (press && text > press->t) pressToText.push_back(text - press->t);
    if (release && text > release->t) {
      // The write-back comes after the text, within the paste's ceiling.
      double windowEnd = text + 200;
      stalls.push_back(watch.longestRoundTrip(release->t, windowEnd));
      double quietFrom = now();
      test::spin(int(windowEnd - release->t));
      quietStalls.push_back(watch.longestRoundTrip(quietFrom, now()));
    }
  }
  auto print = [](const std::string& name, const std::vector<double>& samples) {
    printSpread(name, samples, 50);
  };
  // The pauses the paste keeps before its chord: one in each Delete, one
  // between two, then the one after the Deletes.
  const double deletes = double(std::string(kAbbreviation).size());
  double pauses =
      (deletes * PasteOutput::kKeyPause + (deletes - 1) * PasteOutput::kPauseBetweenDeletes +
       PasteOutput::kPauseAfterDeletes) *
      1000.0;
  printFigure("latency.pauses_before_chord", pauses, "ms");
  print("latency.keyup_to_chord", toChord);
  print("latency", toText);
  print("latency.keypress_to_text", pressToText);
  print("stall.longest_per_expansion", stalls);
  print("stall.longest_in_a_quiet_spell", quietStalls);
  printFigure("stall.probe_round_trips", double(watch.roundTrips()), "round trips");
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(toText.size(), 50u);
  EXPECT_EQ(toChord.size(), 50u);
}

// From the release of the abbreviation's last key (as the server handled
// it) to the note in the target: mousepad and LibreOffice Writer beside the
// Qt target, one expansion in each in turn. The applications are read as
// often as they answer (the accessibility bus, the UNO bridge), the Qt
// target tells its own moments.
TEST_F(Figures, ExpansionLatencyInAGtkEditorAndWriterBesideTheQtTarget) {
  if (!session->program()) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
  }
  ASSERT_TRUE(synced());
  XServerWatch watch;
  ASSERT_TRUE(watch.start());
  const uint8_t lastLetter = watch.keycode("n"), chordKey = watch.keycode("v");
  std::unique_ptr<DesktopApp> mousepad = gtkEditor();
  std::unique_ptr<Writer> office = writer();
  ASSERT_TRUE(mousepad->start());
  ASSERT_TRUE(office->start());
  constexpr int kRounds = 30;
  std::vector<double> inQt, inMousepad, inWriter, chordToMousepad, chordToWriter;
  auto inApplication = [&](DesktopApp& app, std::vector<double>& samples,
                           std::vector<double>& fromChord) {
    if (!app.focus() || !app.clear() || !app.awaitText(kNoteText)) return;
    double typing = now();
    xdo::type(kAbbreviation, 15);
    std::optional<double> shown = app.awaitedAt();
    auto release = watch.firstKey(typing, lastLetter, false);
    auto chord = release ? watch.firstKey(release->t, chordKey, true) : std::nullopt;
    if (shown && release && *shown > release->t) samples.push_back(*shown - release->t);
    if (shown && chord && *shown > chord->t) fromChord.push_back(*shown - chord->t);
    // The write-back and the held keys are over before the next one.
    test::spin(300);
  };
  for (int round = 0; round < kRounds; ++round) {
    if (std::optional<Expansion> expansion = expandOnce();
        expansion && expansion->keyUp > 0 && expansion->text > expansion->keyUp) {
      inQt.push_back(expansion->text - expansion->keyUp);
    }
    inApplication(*mousepad, inMousepad, chordToMousepad);
    inApplication(*office, inWriter, chordToWriter);
  }
  printSpread("latency.apps.qt_target", inQt, kRounds);
  printSpread("latency.apps.mousepad", inMousepad, kRounds);
  printSpread("latency.apps.writer", inWriter, kRounds);
  // The part that is the application's own: from the chord to the note.
  printSpread("latency.apps.mousepad.chord_to_text", chordToMousepad, kRounds);
  printSpread("latency.apps.writer.chord_to_text", chordToWriter, kRounds);
  EXPECT_EQ(inQt.size(), size_t(kRounds));
  EXPECT_EQ(inMousepad.size(), size_t(kRounds));
  EXPECT_EQ(inWriter.size(), size_t(kRounds));
}

// 20 storms of 1,000 characters at 1 ms per key: how many came out exact,
// and how often the target or the program did not live through one. A
// target that ended is started again for the next storm.
TEST_F(Figures, StormsAtOneMillisecondPerKey) {
  if (!session->program()) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
  }
  ASSERT_TRUE(synced());
  const TypingStorm storm = typingStorm();
  int exact = 0, targetEnded = 0, programEnded = 0, keysShort = 0;
  std::vector<double> missing;
  for (int i = 0; i < 20; ++i) {
    if (!qt->running()) {
      ASSERT_TRUE(qt->start());
    }
    ASSERT_TRUE(qt->focus());
    ASSERT_TRUE(qt->clear());
    xdo::type(storm.typed, 1);
    std::string text = qt->settled(2000, 30000).value("text").toString().toStdString();
    if (!qt->running()) {
      ++targetEnded;
      continue;
    }
    if (session->program()->state() == QProcess::NotRunning) {
      ++programEnded;
      ASSERT_TRUE(session->startProgram());
      ASSERT_TRUE(session->waitForTrayIcon());
      ASSERT_TRUE(popoverSettled("Logout"));
      continue;
    }
    if (text == storm.expected) {
      ++exact;
    } else {
      if (text.size() < storm.expected.size()) ++keysShort;
      missing.push_back(double(storm.expected.size()) - double(text.size()));
    }
  }
  printFigure("storms.run", 20, "storms");
  printFigure("storms.abbreviations_per_storm", storm.abbreviations, "abbreviations");
  printFigure("storms.exact", exact, "of 20");
  printFigure("storms.target_ended", targetEnded, "of 20");
  printFigure("storms.program_ended", programEnded, "of 20");
  printFigure("storms.shorter_than_expected", keysShort, "of 20");
  if (!missing.empty())
    printFigure("storms.median_bytes_short_when_not_exact", spreadOf(missing).median, "bytes");
  EXPECT_EQ(targetEnded, 0);
  EXPECT_EQ(programEnded, 0);
  EXPECT_EQ(exact, 20);
}

// Signed in from the keychain: from exec to the icon, and to the first
// expansion that works (probed by typing every few hundred milliseconds).
TEST_F(Figures, StartUpToTheTrayIconAndTheFirstExpansion) {
  if (!session->program()) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
  }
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
    std::optional<Expansion> expansion = expandOnce();
    if (expansion && expansion->keyUp > 0 && expansion->text > expansion->keyUp)
      latencies.push_back(expansion->text - expansion->keyUp);
    if (writer.state() == QProcess::NotRunning && NoteV3::noteCountOfUser(uid) >= before + kNotes)
      allStored = now();
  }
  writer.waitForFinished(60000);
  printSpread("burst.latency", latencies, tries);
  printFigure("burst.failed_expansions", double(tries - int(latencies.size())), "expansions");
  printFigure("burst.notes_stored", double(NoteV3::noteCountOfUser(uid) - before), "notes");
  if (allStored > 0) printFigure("burst.ms_until_all_stored", allStored - start, "ms");
  EXPECT_GT(allStored, 0) << "not every note of the burst was stored";
  EXPECT_EQ(latencies.size(), size_t(tries));
}

}  // namespace
}  // namespace pv::e2e
