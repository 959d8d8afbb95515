// A Lumo program's file as the editor reads and writes it: byte-order marks, the ANSI code
// page, line ends, and the errors of a file that cannot be read or written.
#include "editor/ScriptFile.h"

#include "core/Assert.h"
#include "platform/FileSystem.h"
#ifndef _WIN32
#include "support/TempFolder.h"
#endif

#include <gtest/gtest.h>

#include <string>

using namespace cv;

namespace {

// Pairs the raw bytes of a file with the UTF-8 text DecodeScript must return for them; Name is
// streamed with a failure so the case that broke is identified.
struct TDecodeCase {
    const char* Name;
    std::string Bytes;
    std::string Text;
};

// The cases show that one final line end is dropped. "A\r\nB\r\n" becomes "A\r\nB", "A\r\n\r\n"
// keeps only one CR LF, and a lone "\r\n" decodes to the empty string. Every LF and lone CR in
// between comes back as CR LF.
TEST(DecodeScript, SelectsTheEncodingByItsMarkAndJoinsEveryLineEndAsCrLf) {
    // The UTF-16 and zero-byte cases build their strings with an explicit length, since a plain
    // literal would end at the first zero byte. For example, the UTF-16 LE case is 10 bytes: a
    // two-byte mark, then the units 0x0041, CR, LF and 0x03A9, which come out as A, CR LF and the
    // two UTF-8 bytes CE A9.
    const TDecodeCase cases[] = {
        {"CR LF, a line end after the last line", "A\r\nB\r\n", "A\r\nB"},
        {"LF only", "A\nB\n", "A\r\nB"},
        {"lone CR", "A\rB\r", "A\r\nB"},
        {"mixed", "A\r\nB\nC\rD", "A\r\nB\r\nC\r\nD"},
        {"two empty lines first", "\r\n\r\nA", "\r\n\r\nA"},
        {"an empty line last is kept", "A\r\n\r\n", "A\r\n"},
        {"a CR LF alone is one empty line", "\r\n", ""},
        {"empty", "", ""},
        {"ANSI letters", "T = 25\xB0\x43 \x80", "T = 25\xC2\xB0\x43 \xE2\x82\xAC"},
        {"UTF-8 mark", "\xEF\xBB\xBFT = 25\xC2\xB0\x43\n", "T = 25\xC2\xB0\x43"},
        {"UTF-8 mark, malformed byte", "\xEF\xBB\xBF\x41\xFF", "A\xEF\xBF\xBD"},
        {"UTF-16 LE mark", std::string("\xFF\xFE\x41\0\r\0\n\0\xA9\x03", 10), "A\r\n\xCE\xA9"},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0A\0\n\x03\xA9", 8), "A\r\n\xCE\xA9"},
        {"UTF-16 with half a unit at the end", std::string("\xFF\xFE\x41\0\x42", 5),
         "A\xEF\xBF\xBD"},
        {"zero bytes stay", std::string("A\0B\n", 4), std::string("A\0B", 3)},
    };
    // Each case is checked on its own with EXPECT_EQ, so one wrong decoding does not hide the
    // rest.
    for (const TDecodeCase& c : cases)
        EXPECT_EQ(DecodeScript(c.Bytes), c.Text) << c.Name;
}

// EncodeScript turns the editor's UTF-8 text back into code-page bytes. Lossless reports whether
// every character found a byte in the code page.
TEST(EncodeScript, WritesTheCodePageAndSaysWhenACharacterIsLost) {
    // This is the reverse of the "ANSI letters" decode case: each multi-byte UTF-8 sequence goes
    // back to its single byte (0xB0, 0x80), and the CR LF passes through unchanged.
    const TEncodedScript ansi = EncodeScript("T = 25\xC2\xB0\x43 \xE2\x82\xAC\r\n");
    EXPECT_EQ(ansi.Bytes, "T = 25\xB0\x43 \x80\r\n");
    EXPECT_TRUE(ansi.Lossless);
    // This character has no byte in the code page the test expects, so the result is marked lossy.
    const TEncodedScript greek = EncodeScript("\xCE\xA9 = 1");
    EXPECT_FALSE(greek.Lossless);
#ifndef _WIN32
    EXPECT_EQ(greek.Bytes, "? = 1"); // the system's code page decides elsewhere
#endif
    // A four-byte UTF-8 sequence is lossy as well, whatever the code page.
    EXPECT_FALSE(EncodeScript("\xF0\x9F\x98\x80").Lossless);
    // An embedded zero byte is carried over and does not count as a loss. The length constructor
    // keeps it in the input.
    EXPECT_TRUE(EncodeScript(std::string("A\0B", 3)).Lossless);
}

#ifndef _WIN32 // the platform's own test covers the Windows calls (tests/win32)
// Failures surface as cv::Exception, whose what() must carry both the path and the system's reason
// text. The texts "No such file" and "Is a directory" are the POSIX error messages for a missing
// path and a directory.
TEST(ScriptFile, ReadAndWriteFailuresNameThePathAndTheReason) {
    cvtest::TTempFolder tmp;
    const std::string missing = tmp.Dir() + "/none.lum";
    // If the read returns instead of throwing, ADD_FAILURE records it. Without that line a missing
    // exception would pass silently.
    try {
        ReadScriptFile(missing);
        ADD_FAILURE() << "read a missing file";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    try {
        ReadScriptFile(tmp.Dir()); // a folder opens, but does not read
        ADD_FAILURE() << "read a folder";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
    }
    // The folder "gone" is never created, so opening the file for writing must fail. For this
    // write only the path in the message is checked, not the reason.
    const std::string nowhere = tmp.Dir() + "/gone/x.lum";
    try {
        WriteScriptFile(nowhere, "A");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos) << e.what();
    }
    const std::string file = tmp.Dir() + "/x.lum";
    // The four bytes include a CR LF and a byte above 0x7F. Reading them back unchanged shows that
    // neither call converts the encoding or the line ends; that is left to DecodeScript and
    // EncodeScript.
    WriteScriptFile(file, std::string("A\r\n\xB0", 4));
    EXPECT_EQ(ReadScriptFile(file), std::string("A\r\n\xB0", 4));
}

// ScriptFileChanged compares what is on disk with the bytes the editor last knew. It returns true
// when they differ, and also when the file is missing or cannot be read as a file.
TEST(ScriptFile, ChangedWhenItsBytesDifferOrItIsGone) {
    cvtest::TTempFolder tmp;
    const std::string file = tmp.Dir() + "/x.lum";
    WriteScriptFile(file, "A = 1\r\n");
    EXPECT_FALSE(ScriptFileChanged(file, "A = 1\r\n"));
    WriteScriptFile(file, "A = 1\r\n"); // written again, the same bytes
    EXPECT_FALSE(ScriptFileChanged(file, "A = 1\r\n"));
    WriteScriptFile(file, "A = 2\r\n"); // as long, other bytes
    // Both contents are 7 bytes long, so this only passes if the comparison looks at the bytes
    // themselves and not just at the size.
    EXPECT_TRUE(ScriptFileChanged(file, "A = 1\r\n"));
    EXPECT_TRUE(ScriptFileChanged(tmp.Dir() + "/gone.lum", ""));
    // A directory opens but cannot be read, so it counts as changed, just like a missing file.
    EXPECT_TRUE(ScriptFileChanged(tmp.Dir(), "")) << "a folder cannot be read";
}
#endif

// ScriptFormat reports which mark the bytes start with, or se_Ansi without one, and which line
// ends occur. With no line end at all, as in "empty" and "one line", the style is ls_None. Two
// different kinds of line end give ls_Mixed.
TEST(ScriptFormat, NamesTheMarksEncodingAndTheLineEndsTheFileHolds) {
    using E = TScriptEncoding;
    using L = TLineEndStyle;
    struct TCase {
        const char* Name;
        std::string Bytes;
        // The expected pair of encoding and line-end style, compared as a whole with ==.
        TScriptFormat Format;
    } cases[] = {
        {"empty", "", {E::se_Ansi, L::ls_None}},
        {"one line", "#SET A = 1", {E::se_Ansi, L::ls_None}},
        {"CR LF", "A\r\nB\r\n", {E::se_Ansi, L::ls_CrLf}},
        {"LF", "A\nB\n", {E::se_Ansi, L::ls_Lf}},
        {"lone CR", "A\rB", {E::se_Ansi, L::ls_Cr}},
        {"CR LF and LF", "A\r\nB\nC", {E::se_Ansi, L::ls_Mixed}},
        {"CR LF and a lone CR", "A\r\nB\rC", {E::se_Ansi, L::ls_Mixed}},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "A\nB",
         {E::se_Utf8, L::ls_Lf}},
        {"UTF-16 LE", std::string("\xFF\xFE\x41\0\r\0\n\0\x42\0", 10), {E::se_Utf16Le, L::ls_CrLf}},
        {"UTF-16 BE", std::string("\xFE\xFF\0A\0\r\0B", 8), {E::se_Utf16Be, L::ls_Cr}},
    };
    // The UTF-16 BE case shows that line ends are read from the decoded units: 00 41, 00 0D, 00 42
    // give A, CR, B, which is ls_Cr.
    for (const auto& c : cases)
        EXPECT_EQ(ScriptFormat(c.Bytes), c.Format) << c.Name;
}

// What the editor does when it regains the focus, as the file on disk changes.
TEST(ScriptFileWatch, ReloadsAsksOrSaysOnceWhatHappenedToTheFile) {
    using A = TDiskAction;
    // The watch remembers the bytes last loaded or saved, and what it has already reported. As the
    // calls below show, Look reports a given state of the file only once.
    TScriptFileWatch watch;
    // Known sets the bytes that count as unchanged.
    watch.Known("one");
    // An empty optional stands for a file whose bytes could not be read.
    const std::optional<std::string> none;
    // The bytes equal the known ones, so there is nothing to do, whatever the flags.
    EXPECT_EQ(watch.Look(std::string("one"), true, true), A::da_None);
    // When the bytes differ, a false third argument gives da_Reload and a true one gives da_Ask
    // (next line). The same bytes keep asking until Known or Declined is called.
    EXPECT_EQ(watch.Look(std::string("two"), true, false), A::da_Reload);
    EXPECT_EQ(watch.Look(std::string("two"), true, true), A::da_Ask) << "until it is known";
    // After Declined, these exact bytes no longer trigger a question. Any other bytes, as with
    // "three", ask again.
    watch.Declined("two");
    EXPECT_EQ(watch.Look(std::string("two"), true, true), A::da_None) << "declined: not again";
    EXPECT_EQ(watch.Look(std::string("three"), true, true), A::da_Ask) << "the next change";
    // The file went back to the known bytes, so nothing is reported.
    EXPECT_EQ(watch.Look(std::string("one"), true, true), A::da_None) << "back as known";
    // A false second argument with no bytes means the file is gone. This is reported once, and the
    // repeat on the next line stays quiet.
    EXPECT_EQ(watch.Look(none, false, true), A::da_Deleted);
    EXPECT_EQ(watch.Look(none, false, false), A::da_None) << "said once";
    // The second argument is true but no bytes came, which gives da_Unreadable, again only once.
    EXPECT_EQ(watch.Look(none, true, false), A::da_Unreadable);
    EXPECT_EQ(watch.Look(none, true, false), A::da_None);
    // Seeing the known bytes again clears what was reported. That is why the file vanishing once
    // more is announced a second time.
    EXPECT_EQ(watch.Look(std::string("one"), true, false), A::da_None);
    EXPECT_EQ(watch.Look(none, false, false), A::da_Deleted) << "gone again: said again";
    watch.Known("four"); // loaded again, or saved
    // KnownBytes returns whatever the last Known call stored.
    EXPECT_EQ(watch.KnownBytes(), "four");
    EXPECT_EQ(watch.Look(std::string("four"), true, true), A::da_None);
}

} // namespace
