/*
 * Runs the import tool as a separate process and judges it by its exit code, its error output and
 * the document it leaves behind. runImport stores the stream in a directory owned by the test,
 * which keeps the output file in place for the checks after the run. On success the document is
 * opened again in this process and its contents compared with the stream.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QuorsetTestSupport.h"
#include "app/model/CorvelianDocument.h"

using namespace corvelian;
using quorsettest::QuorsetStreamWriter;

namespace {

// The environment variable takes precedence over the path compiled in, so the tests can run a tool
// from another place.
std::string toolPath() {
    if (const char* tool = std::getenv("CORVELIAN_TOOL")) return tool;
    return std::string(CORVELIAN_BIN_DIR) + "/corvelian-tool";
}

// Runs `corvelian-tool import-quorset IN OUT`; returns the exit code and the error output.
std::pair<int, std::string> runImport(const testsupport::TempDir& dir, const QuorsetStreamWriter& w) {
    testsupport::writeFile(dir / "in.dat", w.bytes());
    // The quotes keep paths with spaces in one piece. The shell creates err.txt even if the tool
    // prints nothing, so the file can be read after a success too.
    const std::string command = "'" + toolPath() + "' import-quorset '" + (dir / "in.dat").string() + "' '" +
                                (dir / "out.qnf").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    const auto err = testsupport::readFile(dir / "err.txt");
    // std::system returns a wait status, which has to be unpacked to get the exit code. -1 marks a
    // run that did not exit normally and cannot equal a real exit code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end())};
}

}  // namespace

TEST(QuorsetTool, WritesTheImportedProjectAsADocument) {
    QuorsetStreamWriter w;
    w.tag(105).str("imported").tag(172).f32(5).tag(131).f32(1e-6f).f32(3e-6f);
    w.tag(200).tag(216).u16(4);
    quorsettest::writeIonColumns(w, {.count = 3, .turning = true});
    // 160 is no record item, so it ends the simulation and reading goes on in the main stream.
    w.tag(160).i16(1).tag(450).u16(2).tag(451).f32(0.5f);
    testsupport::TempDir dir;
    const auto [code, err] = runImport(dir, w);
    ASSERT_EQ(code, 0) << err;
    const auto document =
        CorvelianDocument::open(QString::fromStdString((dir / "out.qnf").string()), PreferenceManager::shared());
    Project& p = document->project();
    EXPECT_EQ(p.projectDescription, "imported");
    EXPECT_EQ(p.geometry().target.location, (std::vector<float>{5, 0, 0}));
    // Written in seconds as 1e-6 and 3e-6, kept in microseconds.
    EXPECT_EQ(p.analysisSettings().tofRange, (std::vector<float>{1, 3}));
    ASSERT_TRUE(p.launchPosition);
    EXPECT_EQ(p.launchPosition->size(), 1u);
    ASSERT_EQ(p.simulations().size(), 1u);
    auto& simulation = *p.simulations()[0];
    EXPECT_EQ(simulation.title(), "Position 4");
    // For a simulation loaded from a document, the ions are extracted before they are counted and
    // read.
    simulation.extractIons(false);
    EXPECT_EQ(simulation.numberOfIons(), 3);
    EXPECT_TRUE(simulation.hasTurningData);
    EXPECT_EQ(simulation.ions()[2].id, 1002);
}

TEST(QuorsetTool, FailureWritesNothing) {
    struct Case {
        std::function<void(QuorsetStreamWriter&)> write;
        const char* text;
    };
    // The first stream stops after one of the two floats of 131. In the second, 999 ends the
    // simulation record and is then unknown to the main stream. The third has no bytes at all.
    const std::vector<Case> cases = {
        {[](auto& w) { w.tag(105).str("a").tag(131).f32(1); },
         "Failed to import Quorset project: Quorset data item 131 is incomplete.\n"},
        {[](auto& w) { w.tag(200).tag(201).f32(1).tag(999); },
         "Failed to import Quorset project: Unknown Quorset data item: 999\n"},
        {[](auto&) {}, "Failed to import Quorset project: The file is empty: it holds no Quorset project.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QuorsetStreamWriter w;
        c.write(w);
        testsupport::TempDir dir;
        const auto [code, err] = runImport(dir, w);
        EXPECT_EQ(code, 1);
        // Comparing the end of the output allows other text before the message, but none after its
        // newline.
        EXPECT_TRUE(err.ends_with(c.text)) << err;
        // The first two streams begin with valid items, yet a partly read project must not reach
        // the disk. The new directory per case rules out a file left by an earlier one.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.qnf"));
    }
}
