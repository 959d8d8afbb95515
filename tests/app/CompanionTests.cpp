// The console companion VornixControlPanel.com under Wine, as a prompt runs it
// (`cmd /c VornixControlPanel ...`): "/Status" in the console with its verdict as the exit
// status, every other command line handed to VornixControlPanel.exe beside it (here a stand-in)
// with the arguments as typed; a console program asking for no elevation. And the program's own
// path for "/Diagnostics": a file name outside the ANSI code page written as typed, the text on
// a pipe as UTF-8.
#include "status/ZipReading.h"
#include "support/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

fs::path Beside(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / name;
}

std::string Utf8(const std::wstring& wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, s.data(), n, nullptr, nullptr);
    return s;
}

struct TRun {
    DWORD Status = 0xFFFFFFFF;
    std::string Output; // standard output, the bytes as they came
    std::string Errors;
    std::chrono::milliseconds Took{0};
};

// Runs a command line in `folder` with standard output and error on pipes.
TRun RunIn(const std::wstring& commandLine, const fs::path& folder, DWORD boundMs = 60000) {
    TRun r;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    ::CreatePipe(&outRead, &outWrite, &inherit, 0);
    ::CreatePipe(&errRead, &errWrite, &inherit, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    std::wstring line = commandLine;
    const auto start = std::chrono::steady_clock::now();
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          folder.wstring().c_str(), &si, &pi)) {
        r.Errors = "CreateProcessW failed: " + std::to_string(::GetLastError());
        return r;
    }
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    // Read both on threads of their own: a full pipe would stop the program.
    auto drain = [](HANDLE h, std::string* into) {
        char buf[4096];
        DWORD n = 0;
        while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
            into->append(buf, n);
    };
    std::thread errors(drain, errRead, &r.Errors);
    drain(outRead, &r.Output);
    errors.join();
    if (::WaitForSingleObject(pi.hProcess, boundMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(pi.hProcess, &r.Status);
    else
        ::TerminateProcess(pi.hProcess, 99);
    r.Took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return r;
}

std::wstring Cmd() {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    return L"\"" + std::wstring(system) + L"\\cmd.exe\" /c ";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder holding the companion, and a stand-in where VornixControlPanel.exe would be.
class Companion : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = Temp.Dir();
        fs::copy_file(Beside(L"VornixControlPanel.com"), Folder / "VornixControlPanel.com");
        fs::copy_file(Beside(L"companion_standin.exe"), Folder / "VornixControlPanel.exe");
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"VORNIX_STANDIN_SLEEP", nullptr);
        ::SetEnvironmentVariableW(L"VORNIX_STANDIN_EXIT", nullptr);
    }

    cvtest::TTempFolder Temp;
    fs::path Folder;
};

TEST_F(Companion, StatusRunsInTheConsoleAndItsVerdictIsTheExitStatus) {
    const TRun text = RunIn(Cmd() + L"VornixControlPanel /Status", Folder);
    ASSERT_EQ(text.Output.rfind("Status: ", 0), 0u) << text.Output << text.Errors;
    const std::string state = text.Output.substr(8, text.Output.find_first_of(" \r\n", 8) - 8);
    const char* states[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    ASSERT_LT(text.Status, 4u) << text.Output;
    EXPECT_EQ(state, states[text.Status]) << "the exit status is the verdict";
    EXPECT_NE(text.Output.find("\nVersion: "), std::string::npos) << text.Output;
    EXPECT_LT(text.Took, std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(Folder / "standin-args.txt")) << "the program was not started";

    const TRun json = RunIn(Cmd() + L"VornixControlPanel /Json /Status", Folder);
    const auto document = nlohmann::json::parse(json.Output); // one document and nothing else
    EXPECT_EQ(document["status"], json.Status);
    EXPECT_EQ(document["format"], 1);
}

TEST_F(Companion, EveryOtherCommandIsHandedToTheProgramWithTheArgumentsAsTyped) {
    ::SetEnvironmentVariableW(L"VORNIX_STANDIN_EXIT", L"5");
    const TRun r = RunIn(
        Cmd() + L"VornixControlPanel /Diagnostics \"C:\\two words\\b\u00e4.zip\" /Json", Folder);
    EXPECT_EQ(r.Status, 5u) << "the program's exit status: " << r.Errors;
    EXPECT_EQ(ReadAll(Folder / "standin-args.txt"),
              "/Diagnostics\nC:\\two words\\b\xC3\xA4.zip\n/Json\n");
}

TEST_F(Companion, TheWindowIsStartedAndNotWaitedFor) {
    ::SetEnvironmentVariableW(L"VORNIX_STANDIN_SLEEP", L"5000");
    const TRun r = RunIn(Cmd() + L"VornixControlPanel", Folder);
    EXPECT_EQ(r.Status, 0u) << r.Errors;
    EXPECT_LT(r.Took, std::chrono::milliseconds(4000)) << "it returns at once";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(Folder / "standin-args.txt") && std::chrono::steady_clock::now() < end)
        ::Sleep(50);
    EXPECT_TRUE(fs::exists(Folder / "standin-args.txt")) << "the program was started";
    // Let the stand-in end before its folder goes.
    ::Sleep(5500);
}

TEST_F(Companion, IsAConsoleProgramThatAsksForNoElevation) {
    const std::string image = ReadAll(Folder / "VornixControlPanel.com");
    ASSERT_GT(image.size(), 0x200u);
    const uint32_t pe = *reinterpret_cast<const uint32_t*>(image.data() + 0x3C);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + pe);
    EXPECT_EQ(headers->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);

    HMODULE module =
        ::LoadLibraryExW((Folder / "VornixControlPanel.com").wstring().c_str(), nullptr,
                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(module);
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(resource) << "a manifest";
    const char* manifest =
        static_cast<const char*>(::LockResource(::LoadResource(module, resource)));
    const std::string text(manifest, ::SizeofResource(module, resource));
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
    ::FreeLibrary(module);
}

// The program's path, as the stand-in cannot show it: "/Diagnostics" with a name outside the
// ANSI code page, its lines on a pipe as UTF-8.
TEST(UnattendedProgram, AFileNameKeepsEveryLetterAndThePipeGetsUtf8) {
    cvtest::TTempFolder temp;
    const fs::path folder = temp.Dir();
    const std::wstring name = L"Pr\u00fcfung-\u00e4.zip";
    const std::wstring target = (folder / name).wstring();
    const TRun r = RunIn(L"\"" + Beside(L"unattended_probe.exe").wstring() + L"\" /Diagnostics \"" +
                             target + L"\"",
                         folder, 120000);
    ASSERT_EQ(r.Status, 0u) << r.Output << r.Errors;
    EXPECT_EQ(r.Output.rfind("Diagnostics saved to " + Utf8(target) + "\n", 0), 0u)
        << "UTF-8 on the pipe: " << r.Output;

    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder / L"*.zip").wstring().c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::wstring(found.cFileName), name) << "no letter lost";
    EXPECT_FALSE(::FindNextFileW(search, &found)) << "one file";
    ::FindClose(search);

    // Read back with the zip library (under a plain name: it opens files by their ANSI name).
    ASSERT_TRUE(::CopyFileW(target.c_str(), (folder / L"copy.zip").wstring().c_str(), TRUE));
    const cvtest::TZipContents bundle = cvtest::ReadZip((folder / "copy.zip").string());
    ASSERT_EQ(bundle.Error, "");
    ASSERT_FALSE(bundle.Members.empty());
    EXPECT_EQ(bundle.Members.front().first, "index.txt");
    EXPECT_NE(bundle.Members.front().second.find("Made by: the command line (/Diagnostics)"),
              std::string::npos);
}

TEST(UnattendedProgram, StatusOnAPipeIsTheStatusLineFirst) {
    cvtest::TTempFolder temp;
    const TRun r =
        RunIn(L"\"" + Beside(L"unattended_probe.exe").wstring() + L"\" /Status", temp.Dir());
    ASSERT_LT(r.Status, 4u) << r.Output << r.Errors;
    EXPECT_EQ(r.Output.rfind("Status: ", 0), 0u) << r.Output;
    EXPECT_EQ(r.Output.find('\r'), std::string::npos) << "the bytes as written, no text mode";
}

} // namespace
