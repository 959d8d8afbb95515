/*
 * Tests the command-line scan, the sandbox's log-service port, the instance block's name and the
 * single-instance check. ScanCommandLine and ParseCommandLine get exact, case-sensitive switches,
 * the last of which wins. "/Json" may stand anywhere, and "/Diagnostics" takes the next non-switch
 * argument as its file. TCheckPrevious runs against two in-memory fakes: TFakeBlocks keeps one
 * named block per path with a count of open handles and drops it when the last handle closes, and
 * TFakeWindows records which window handles were brought forward.
 */
#include "app/CheckPrevious.h"
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <map>

using namespace cv;

// Matching is exact and case-sensitive: "/start", "/STOP", "Start" without a slash and "/Start "
// with a trailing space are all ignored, as is "-x". Among real switches the last one decides.
TEST(CommandLine, ExactSwitchesAndTheLastOneWins) {
    struct {
        std::vector<std::string> args;
        uint8_t code;
    } cases[] = {
        {{"Control.exe"}, cmdNone},
        {{"Control.exe", "/Start"}, cmdStart},
        {{"Control.exe", "/Stop"}, cmdStop},
        {{"Control.exe", "/Start", "/Stop"}, cmdStop},
        {{"Control.exe", "/Stop", "/Start"}, cmdStart},
        {{"Control.exe", "/start"}, cmdNone},
        {{"Control.exe", "/STOP"}, cmdNone},
        {{"Control.exe", "/Start", "/stop", "-x"}, cmdStart},
        {{"Control.exe", "Start", "/Start "}, cmdNone},
        {{"/Stop"}, cmdStop}, // argument 0 takes part in the scan
    };
    for (auto& c : cases)
        EXPECT_EQ(ScanCommandLine(c.args), c.code) << ::testing::PrintToString(c.args);
}

// "/Json" sets Json in any position, but only in its exact spelling. The file is kept only when
// "/Diagnostics" is the winning command: in "/Diagnostics a.zip /Status" it is empty. A following
// switch, such as "/Json" or "/Stop", is never taken as the file, while an unknown spelling like
// "/start" is.
TEST(CommandLine, StatusAndDiagnosticsTakePartInTheSameScan) {
    struct {
        std::vector<std::string> args;
        uint8_t code;
        bool json;
        const char* file;
    } cases[] = {
        {{"Control.exe", "/Status"}, cmdStatus, false, ""},
        {{"Control.exe", "/Status", "/Json"}, cmdStatus, true, ""},
        {{"Control.exe", "/Json", "/Status"}, cmdStatus, true, ""},
        {{"Control.exe", "/status", "/JSON"}, cmdNone, false, ""},
        {{"Control.exe", "/Status", "/Start"}, cmdStart, false, ""},
        {{"Control.exe", "/Stop", "/Status"}, cmdStatus, false, ""},
        {{"Control.exe", "/Diagnostics", "C:\\out\\bundle.zip"},
         cmdDiagnostics,
         false,
         "C:\\out\\bundle.zip"},
        {{"Control.exe", "/Diagnostics", "a.zip", "/Diagnostics", "b.zip"},
         cmdDiagnostics,
         false,
         "b.zip"},
        // The file is taken out of the scan: a file named like a switch of another spelling.
        {{"Control.exe", "/Diagnostics", "/start"}, cmdDiagnostics, false, "/start"},
        // A switch right after it is a switch, and the command has no file.
        {{"Control.exe", "/Diagnostics", "/Stop"}, cmdStop, false, ""},
        {{"Control.exe", "/Diagnostics", "/Json"}, cmdDiagnostics, true, ""},
        {{"Control.exe", "/Diagnostics"}, cmdDiagnostics, false, ""},
        {{"Control.exe", "/Diagnostics", "a.zip", "/Status"}, cmdStatus, false, ""},
    };
    for (auto& c : cases) {
        const TCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.Code, c.code) << ::testing::PrintToString(c.args);
        EXPECT_EQ(line.Json, c.json) << ::testing::PrintToString(c.args);
        EXPECT_EQ(line.File, c.file) << ::testing::PrintToString(c.args);
        // ScanCommandLine must agree with ParseCommandLine's code in every case.
        EXPECT_EQ(ScanCommandLine(c.args), c.code);
    }
}

// A port is accepted only with a nonempty sandbox folder and decimal digits alone in 1..65535.
// Zero, 65536, an overflowing number, a sign, a leading space, other characters, empty text and
// null all give nullopt.
TEST(CommandLine, TheLogServicesPortIsChosenOnlyInASandbox) {
    EXPECT_EQ(SandboxLogServicePort("/tmp/sbx", "23456"), uint16_t(23456));
    EXPECT_EQ(SandboxLogServicePort("/tmp/sbx", "65535"), uint16_t(65535));
    for (const char* bad : {"", "0", "65536", "99999999999", "12a", "-1", " 80"})
        EXPECT_EQ(SandboxLogServicePort("/tmp/sbx", bad), std::nullopt) << bad;
    EXPECT_EQ(SandboxLogServicePort("/tmp/sbx", nullptr), std::nullopt);
    EXPECT_EQ(SandboxLogServicePort("", "23456"), std::nullopt) << "never outside a sandbox";
}

// Backslashes, and outside Windows slashes, are removed while drive colons and spaces stay, so two
// spellings of one path map to one block name.
TEST(InstanceBlockName, SeparatorsAreRemoved) {
    EXPECT_EQ(InstanceBlockName("C:\\Program Files\\Vekta\\Control.exe"),
              "C:Program FilesVektaControl.exe");
#ifndef _WIN32
    EXPECT_EQ(InstanceBlockName("/opt/vornix/bin/Control"), "optvornixbinControl");
#endif
}

namespace {

// In-memory backends to check the counting logic in isolation.
struct TFakeBlocks : IInstanceBlock {
    // `info` is the shared record the instances read and write; `holders` counts the open handles
    // to the block.
    struct TBlock {
        TInstanceInfo info{};
        int holders = 0;
    };
    std::map<std::string, TBlock> blocks;
    // These flags make Create or Open return an empty handle, to drive the failure paths.
    bool failCreate = false;
    bool failOpen = false;

    // The constructor's operator[] creates the block if it is absent; the destructor erases it
    // when the count reaches zero, as a named shared block vanishes with its last holder.
    struct THandle : IBlockHandle {
        TFakeBlocks& owner;
        std::string name;
        THandle(TFakeBlocks& o, std::string n) : owner(o), name(std::move(n)) {
            ++owner.blocks[name].holders;
        }
        ~THandle() override {
            if (--owner.blocks[name].holders == 0)
                owner.blocks.erase(name);
        }
        struct TView : IMappedBlock {
            void* p;
            explicit TView(void* d) : p(d) {}
            void* Data() override { return p; }
        };
        // The view points into the map entry. std::map nodes do not move, so the pointer stays
        // valid while that block exists.
        std::unique_ptr<IMappedBlock> Map() override {
            return std::make_unique<TView>(&owner.blocks[name].info);
        }
    };
    // `existed` is true when another handle already holds the name; the size argument is ignored.
    std::unique_ptr<IBlockHandle> Create(const std::string& name, uint32_t,
                                         bool& existed) override {
        if (failCreate)
            return {};
        existed = blocks.count(name) > 0;
        return std::make_unique<THandle>(*this, name);
    }
    std::unique_ptr<IBlockHandle> Open(const std::string& name) override {
        if (failOpen || !blocks.count(name))
            return {};
        return std::make_unique<THandle>(*this, name);
    }
    struct TNoGuard : IScopedGuard {};
    std::unique_ptr<IScopedGuard> Guard(const std::string&) override {
        return std::make_unique<TNoGuard>();
    }
    // The error code and its text are what a failed Create surfaces; the test below expects this
    // exact message.
    uint32_t LastError() const override { return 8; }
    std::string ErrorText(uint32_t) const override { return "Not enough memory resources."; }
};

// Records each window handle passed to RestoreAndRaise; registration is a no-op.
struct TFakeWindows : IWindowActivator {
    std::vector<uint32_t> raised;
    uint32_t Register(uintptr_t, std::function<void()>) override { return 0; }
    void Unregister() override {}
    void RestoreAndRaise(uint32_t h) override { raised.push_back(h); }
};

} // namespace

// The first instance returns false, counts itself and stores its window in the block named after
// its path. A second instance with the same path returns true, is not counted and raises the
// first's window 0x1234. A different path gets a block of its own. Once the first is gone, the
// next instance is first again.
TEST(CheckPreviousInstance, FirstCountsSecondRaisesTheFirstAndLeavingCountsOut) {
    auto blocks = std::make_shared<TFakeBlocks>();
    auto windows = std::make_shared<TFakeWindows>();
    const std::string path = "C:\\Vekta\\Control.exe";
    auto first = std::make_unique<TCheckPrevious>(blocks, windows, path);
    EXPECT_FALSE(first->CheckPreviousInstance(0x1234, 1));
    EXPECT_TRUE(first->Counted());
    auto& info = blocks->blocks.at("C:VektaControl.exe").info;
    EXPECT_EQ(info.MainWindow, 0x1234u);
    EXPECT_EQ(info.InstanceCount, 1);

    {
        TCheckPrevious second(blocks, windows, path);
        EXPECT_TRUE(second.CheckPreviousInstance(0x5678, 1));
        EXPECT_FALSE(second.Counted());
        EXPECT_EQ(windows->raised, std::vector<uint32_t>{0x1234});
    }
    EXPECT_EQ(blocks->blocks.at("C:VektaControl.exe").info.InstanceCount, 1)
        << "a duplicate never touches the counter";

    {
        TCheckPrevious other(blocks, windows, "D:\\Copy\\Control.exe");
        EXPECT_FALSE(other.CheckPreviousInstance(0x9, 1)) << "another path is another instance";
    }

    first.reset(); // counts out, and the last holder's close discards the block
    EXPECT_EQ(blocks->blocks.count("C:VektaControl.exe"), 0u);
    TCheckPrevious again(blocks, windows, path);
    EXPECT_FALSE(again.CheckPreviousInstance(0x42, 1));
}

// The second argument is how many instances may run. With 2, a and b both go on and b's window
// overwrites MainWindow, while c is refused and raises window 2. A block that exists but cannot be
// opened also counts as a duplicate, with nothing raised. A failed Create throws the ErrorText of
// LastError.
TEST(CheckPreviousInstance, MoreInstancesAllowedAndFailures) {
    auto blocks = std::make_shared<TFakeBlocks>();
    auto windows = std::make_shared<TFakeWindows>();
    TCheckPrevious a(blocks, windows, "x"), b(blocks, windows, "x"), c(blocks, windows, "x");
    EXPECT_FALSE(a.CheckPreviousInstance(1, 2));
    EXPECT_FALSE(b.CheckPreviousInstance(2, 2));
    EXPECT_EQ(blocks->blocks.at("x").info.MainWindow, 2u) << "the last registered window";
    EXPECT_TRUE(c.CheckPreviousInstance(3, 2));
    EXPECT_EQ(windows->raised, std::vector<uint32_t>{2});

    blocks->failOpen = true;
    TCheckPrevious d(blocks, windows, "x");
    EXPECT_TRUE(d.CheckPreviousInstance(4, 5)) << "an existing block that cannot be opened";
    EXPECT_EQ(windows->raised.size(), 1u) << "no window is brought forward then";

    blocks->failCreate = true;
    TCheckPrevious e(blocks, windows, "y");
    try {
        e.CheckPreviousInstance(5, 1);
        // Reached only if no exception was thrown.
        FAIL();
    } catch (const std::exception& ex) {
        EXPECT_STREQ(ex.what(), "Not enough memory resources.");
    }
}
