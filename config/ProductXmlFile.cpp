/*
 * Reads product.xml as raw bytes, works out its encoding, decodes it to UTF-8 text and lists the
 * task entries found under the first top-level ProductTasks element. An entry is either a live
 * element or a comment whose content is exactly one such element, and each entry records its
 * character span in that text. Switching a task splices the text: the element is wrapped in a
 * comment, or the comment is replaced by its inner element. The result is then reparsed to check
 * that only that entry changed. SetTaskCommentedOut loads the file, picks the entry, checks that
 * the file re-encodes to its original bytes and only then writes the re-encoded text back.
 */
#include "ProductXmlFile.h"

#include "core/Assert.h"
#include "core/Text.h"
#include "platform/FileSystem.h"

#include <pugixml.hpp>

namespace cv {

namespace {

// Comments, processing instructions, the declaration and the document type are nodes, so a
// comment holding a declaration and an element holds two of them.
constexpr unsigned ParseFlags = pugi::parse_full;

// ---------------------------------------------------------------- encodings

TProductXmlEncoding FromParser(pugi::xml_encoding e) {
    // Any other encoding the parser reports falls through to UTF-8.
    switch (e) {
    case pugi::encoding_utf16_le:
        return pxe_Utf16LE;
    case pugi::encoding_utf16_be:
        return pxe_Utf16BE;
    case pugi::encoding_utf32_le:
        return pxe_Utf32LE;
    case pugi::encoding_utf32_be:
        return pxe_Utf32BE;
    case pugi::encoding_latin1:
        return pxe_Latin1;
    default:
        return pxe_Utf8;
    }
}

const char* EncodingName(TProductXmlEncoding e) {
    switch (e) {
    case pxe_Utf16LE:
    case pxe_Utf16BE:
        return "UTF-16";
    case pxe_Utf32LE:
    case pxe_Utf32BE:
        return "UTF-32";
    case pxe_Latin1:
        return "ISO-8859-1";
    default:
        return "UTF-8";
    }
}

// The mark for each encoding; Latin-1 has none, so Parse never records one for it. The UTF-32
// marks are built with an explicit length of four because they hold zero bytes that would end a
// plain literal.
std::string ByteOrderMark(TProductXmlEncoding e) {
    switch (e) {
    case pxe_Utf8:
        return "\xEF\xBB\xBF";
    case pxe_Utf16LE:
        return "\xFF\xFE";
    case pxe_Utf16BE:
        return "\xFE\xFF";
    case pxe_Utf32LE:
        return std::string("\xFF\xFE\0\0", 4);
    case pxe_Utf32BE:
        return std::string("\0\0\xFE\xFF", 4);
    default:
        return {};
    }
}

// Builds one code unit of `size` bytes starting at `at`, most significant byte first; for
// little-endian it takes the bytes from the end backwards. Example: bytes 34 12 read little-endian
// with size 2 give 0x1234.
uint32_t Unit(const std::string& s, size_t at, size_t size, bool bigEndian) {
    uint32_t v = 0;
    for (size_t k = 0; k < size; ++k) {
        const uint32_t byte = static_cast<unsigned char>(s[at + (bigEndian ? k : size - 1 - k)]);
        v = (v << 8) | byte;
    }
    return v;
}

// The inverse of Unit: 0x1234 with size 2, little-endian, appends 34 and then 12.
void PutUnit(std::string& out, uint32_t v, size_t size, bool bigEndian) {
    for (size_t k = 0; k < size; ++k) {
        const size_t shift = 8 * (bigEndian ? size - 1 - k : k);
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// The body (without byte-order mark) as UTF-8. What does not decode becomes U+FFFD, which
// Encode then cannot give back as it was; the caller compares before it writes.
std::string Decode(const std::string& body, TProductXmlEncoding e) {
    std::string out;
    switch (e) {
    case pxe_Utf8:
        return body;
    case pxe_Latin1:
        for (char c : body)
            AppendUtf8(out, static_cast<unsigned char>(c));
        return out;
    case pxe_Utf16LE:
    case pxe_Utf16BE: {
        std::u16string units;
        units.reserve(body.size() / 2);
        // A trailing odd byte is never read, so re-encoding yields fewer bytes than the original
        // and ReadsBackExactly fails for such a file.
        for (size_t i = 0; i + 1 < body.size(); i += 2)
            units.push_back(static_cast<char16_t>(Unit(body, i, 2, e == pxe_Utf16BE)));
        return Utf16ToUtf8(units);
    }
    case pxe_Utf32LE:
    case pxe_Utf32BE: {
        const bool be = e == pxe_Utf32BE;
        for (size_t i = 0; i + 3 < body.size(); i += 4) {
            const uint32_t u = Unit(body, i, 4, be);
            // Values above U+10FFFF and surrogate values are not characters and become U+FFFD, so
            // the re-encoding then differs from the original too.
            AppendUtf8(out, (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) ? 0xFFFD : u);
        }
        return out;
    }
    }
    return out;
}

// UTF-8 text in the encoding; false when a character has no place in it (ISO-8859-1).
bool Encode(const std::string& text, TProductXmlEncoding e, std::string& out) {
    out.clear();
    if (e == pxe_Utf8) {
        out = text;
        return true;
    }
    if (e == pxe_Utf16LE || e == pxe_Utf16BE) {
        for (char16_t unit : Utf8ToUtf16(text))
            PutUnit(out, unit, 2, e == pxe_Utf16BE);
        return true;
    }
    // Latin-1 and UTF-32 walk the text by code point. Latin-1 is the only encoding for which
    // Encode returns false, at the first code point above U+FF.
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (e == pxe_Latin1) {
            if (c > 0xFF)
                return false;
            out += static_cast<char>(c);
        } else {
            PutUnit(out, c, 4, e == pxe_Utf32BE);
        }
    }
    return true;
}

// ---------------------------------------------------------------- reading the entries

// Line ends as the parser hands them on: CR LF and a lone CR become LF.
std::string NormalizedLineEnds(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            r += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else {
            r += s[i];
        }
    }
    return r;
}

// The element as a task, with its markup's place in `text` (the buffer it was parsed from):
// an element with "taskName" whose only child is a non-empty piece of text.
std::optional<TProductTaskEntry> ReadTaskElement(const pugi::xml_node& node,
                                                 const std::string& text) {
    // Skips anything that is not an element, an element without taskName, and an element whose
    // content is not one non-empty text node (child elements, comments, CDATA or no content). The
    // caller drops such nodes.
    if (node.type() != pugi::node_element)
        return std::nullopt;
    const pugi::xml_attribute name = node.attribute("taskName");
    const pugi::xml_node only = node.first_child();
    if (!name || !only || only.type() != pugi::node_pcdata || only.next_sibling() || !*only.value())
        return std::nullopt;
    TProductTaskEntry e;
    e.TaskName = name.value();
    e.Description = node.attribute("description").value();
    e.DefinitionFile = only.value();
    // mandatory and depends are kept as raw attribute text; when absent, the entry's defaults
    // stay.
    if (const auto a = node.attribute("mandatory"))
        e.Mandatory = a.value();
    if (const auto a = node.attribute("depends"))
        e.Depends = a.value();
    // The start tag begins one before the element's name; the text runs to the first "<",
    // which opens the end tag, and the end tag closes at the next ">".
    const ptrdiff_t nameAt = node.offset_debug();
    const ptrdiff_t textAt = only.offset_debug();
    CV_ASSERT(nameAt >= 1 && textAt > nameAt && static_cast<size_t>(textAt) < text.size(),
              "Task element without its place in the text");
    // Example: for an element whose "<" is at offset 50, the name is reported at 51 and Start is
    // 50.
    e.Start = static_cast<size_t>(nameAt) - 1;
    const std::string_view elementName = node.name();
    CV_ASSERT(text[e.Start] == '<' &&
                  text.compare(e.Start + 1, elementName.size(), elementName) == 0,
              "Task element not at its place in the text");
    // A plain search for the end tag works because the content was checked above to be a single
    // text node, which holds no "<".
    const size_t endTag = text.find('<', static_cast<size_t>(textAt));
    CV_ASSERT(endTag != std::string::npos && endTag + 1 < text.size() && text[endTag + 1] == '/',
              "Task element's end tag not found");
    const size_t close = text.find('>', endTag);
    CV_ASSERT(close != std::string::npos, "Task element's end tag not closed");
    e.End = close + 1;
    // For a live element both spans are the same; ReadTaskComment widens Start and End to the
    // whole comment.
    e.ElementStart = e.Start;
    e.ElementEnd = e.End;
    return e;
}

// A comment whose content is exactly one task element.
std::optional<TProductTaskEntry> ReadTaskComment(const pugi::xml_node& node,
                                                 const std::string& text) {
    const ptrdiff_t contentAt = node.offset_debug();
    // The offset is that of the comment's content, just past its four-character opener, so a value
    // below 4 cannot have one.
    if (contentAt < 4) // an empty comment has no place of its own
        return std::nullopt;
    const size_t content = static_cast<size_t>(contentAt);
    CV_ASSERT(text.compare(content - 4, 4, "<!--") == 0, "Comment not at its place in the text");
    const size_t close = text.find("-->", content);
    CV_ASSERT(close != std::string::npos, "Comment not closed");
    // The raw slice is used rather than node.value() so that positions in the fragment map back to
    // the file. The assertion below makes sure that line-end normalisation has not shifted them.
    const std::string inner = text.substr(content, close - content);
    CV_ASSERT(NormalizedLineEnds(inner) == node.value(), "Comment's text differs from its markup");
    pugi::xml_document fragment;
    if (!fragment.load_buffer(inner.data(), inner.size(), ParseFlags, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node only = fragment.first_child();
    // The content must parse to exactly one node; text, or a declaration followed by an element,
    // is not a task.
    if (!only || only.next_sibling())
        return std::nullopt;
    auto e = ReadTaskElement(only, inner);
    if (!e)
        return std::nullopt;
    e->CommentedOut = true;
    // Maps the fragment positions back to the file. Example: "<!--" at 100 puts the content at
    // 104; an element at 2..30 of the content and "-->" at 134 give ElementStart 106, ElementEnd
    // 134, Start 100 and End 137.
    e->ElementStart = content + e->Start;
    e->ElementEnd = content + e->End;
    e->Start = content - 4;
    e->End = close + 3;
    return e;
}

// The task list of UTF-8 text; raises cv::Exception when the text is no well-formed XML.
void ReadTasks(const std::string& text, bool& hasProductTasks,
               std::vector<TProductTaskEntry>& tasks) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r =
        doc.load_buffer(text.data(), text.size(), ParseFlags, pugi::encoding_utf8);
    // Throws before either output is touched, so on malformed text the caller's flag and list keep
    // their previous values.
    if (!r)
        throw Exception(std::string(r.description()) + " at offset " + IntToStr(r.offset));
    hasProductTasks = false;
    tasks.clear();
    pugi::xml_node list;
    // Only the first top-level ProductTasks element is read; without one, hasProductTasks stays
    // false and the list stays empty.
    for (const pugi::xml_node& top : doc.children())
        if (top.type() == pugi::node_element && std::string_view(top.name()) == "ProductTasks") {
            list = top;
            break;
        }
    if (!list)
        return;
    hasProductTasks = true;
    // Direct children only, in document order; a child that is neither a task element nor a task
    // comment is skipped.
    for (const pugi::xml_node& child : list.children()) {
        std::optional<TProductTaskEntry> e;
        if (child.type() == pugi::node_comment)
            e = ReadTaskComment(child, text);
        else
            e = ReadTaskElement(child, text);
        if (e)
            tasks.push_back(std::move(*e));
    }
}

// Compares what was read, leaving out positions and the commented-out state, which Splice checks
// separately.
bool SameTask(const TProductTaskEntry& a, const TProductTaskEntry& b) {
    return a.TaskName == b.TaskName && a.DefinitionFile == b.DefinitionFile &&
           a.Description == b.Description && a.Mandatory == b.Mandatory && a.Depends == b.Depends;
}

} // namespace

// ---------------------------------------------------------------- TProductXml

TProductXml TProductXml::Parse(std::string bytes) {
    TProductXml x;
    {
        // The parser's own detection (byte-order mark, the first characters, the declaration).
        pugi::xml_document probe;
        // A minimal parse that is only used to learn the encoding; its errors are ignored here,
        // and ReadTasks parses the decoded text again in full.
        x.FEncoding = FromParser(
            probe.load_buffer(bytes.data(), bytes.size(), pugi::parse_minimal, pugi::encoding_auto)
                .encoding);
    }
    const std::string bom = ByteOrderMark(x.FEncoding);
    // The mark is kept only when the bytes really begin with it, so a file without a mark is
    // written back without one.
    if (!bom.empty() && StartsWith(bytes, bom))
        x.FBom = bom;
    x.FText = Decode(bytes.substr(x.FBom.size()), x.FEncoding);
    // The original bytes are kept so that ReadsBackExactly can compare a re-encoding against them.
    x.FOriginal = std::move(bytes);
    ReadTasks(x.FText, x.FHasProductTasks, x.FTasks);
    return x;
}

TProductXml TProductXml::Load(const std::string& fileName) {
    std::optional<std::string> bytes = ReadFileBytes(fileName);
    if (!bytes)
        throw Exception("Cannot open file \"" + fileName + "\".");
    try {
        return Parse(std::move(*bytes));
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const Exception& e) {
        throw Exception("The file \"" + fileName + "\" is not well-formed XML: " + e.what() + ".");
    }
}

std::string TProductXml::Bytes() const {
    return EncodeText(FText);
}

std::string TProductXml::EncodeText(const std::string& text) const {
    std::string body;
    // Throws rather than write text that Latin-1 cannot hold.
    if (!Encode(text, FEncoding, body))
        throw Exception(std::string("The text cannot be written in ") + EncodingName(FEncoding) +
                        ".");
    return FBom + body;
}

bool TProductXml::ReadsBackExactly() const {
    std::string body;
    // True only when decoding lost nothing, that is, when the mark plus the re-encoded FText
    // equals the original bytes.
    return Encode(FText, FEncoding, body) && FBom + body == FOriginal;
}

bool TProductXml::CanCommentOut(const TProductTaskEntry& element) const {
    const std::string_view markup(FText.data() + element.Start, element.End - element.Start);
    // A comment may not contain "--" or end with "-", which would form "--->", so markup with
    // either cannot be wrapped in one. The entry's span must lie within FText.
    return markup.find("--") == std::string_view::npos && !markup.empty() && markup.back() != '-';
}

std::string TProductXml::Splice(const TProductTaskEntry& entry,
                                const std::string& replacement) const {
    // The replacement shifts every later offset, so the new positions no longer match FTasks; the
    // read-back therefore compares entries by their order.
    std::string text = FText.substr(0, entry.Start) + replacement + FText.substr(entry.End);
    // Read back: the same tasks in the same order, this one switched and no other.
    bool has = false;
    std::vector<TProductTaskEntry> after;
    ReadTasks(text, has, after);
    bool same = has && after.size() == FTasks.size();
    for (size_t i = 0; same && i < after.size(); ++i) {
        // The switched entry is recognised by its Start, which differs for every entry.
        const bool switched = FTasks[i].Start == entry.Start;
        same =
            SameTask(after[i], FTasks[i]) &&
            after[i].CommentedOut == (switched ? !FTasks[i].CommentedOut : FTasks[i].CommentedOut);
    }
    CV_ASSERT(same, "The changed task list does not read back as written");
    return text;
}

std::string TProductXml::CommentOutNode(const TProductTaskEntry& element) const {
    CV_ASSERT(!element.CommentedOut && CanCommentOut(element), "Entry cannot be commented out");
    // Example: an element of 30 characters becomes a comment of 37, because "<!--" and "-->" add
    // seven characters.
    return Splice(element,
                  "<!--" + FText.substr(element.Start, element.End - element.Start) + "-->");
}

std::string TProductXml::RestoreNode(const TProductTaskEntry& comment) const {
    CV_ASSERT(comment.CommentedOut, "Entry is not commented out");
    // Only the element's own span is put back; any characters inside the comment outside that span
    // are dropped.
    return Splice(comment,
                  FText.substr(comment.ElementStart, comment.ElementEnd - comment.ElementStart));
}

// ---------------------------------------------------------------- switching

namespace {

// The entry the walk stops at, or none.
const TProductTaskEntry* WalkTo(const TProductXml& x, bool disable,
                                const std::string& definitionFile) {
    // Returns the first entry whose definition file matches. When disabling, commented-out entries
    // are passed over, so the walk stops at the first live one; when enabling, it stops at the
    // first match of either kind.
    for (const TProductTaskEntry& e : x.Tasks()) {
        if (!SameText(e.DefinitionFile, definitionFile))
            continue;
        if (e.CommentedOut && disable)
            continue; // comments are looked into only when enabling
        return &e;
    }
    return nullptr;
}

} // namespace

TSwitchResult SetTaskCommentedOut(const std::string& fileName, bool disable,
                                  const std::string& definitionFile) {
    const TProductXml x = TProductXml::Load(fileName);
    const TProductTaskEntry* e = WalkTo(x, disable, definitionFile);
    // Unchanged when nothing matches or when the entry found is already in the wanted state.
    // Enabling stops at the first match, so if that one is live, a later commented-out copy is
    // left alone.
    if (!e || e->CommentedOut != !disable)
        return sw_Unchanged;
    // Checked before the byte comparison, so a refusal never depends on the encoding.
    if (disable && !x.CanCommentOut(*e))
        return sw_Refused;
    // What was read must be what is written back, apart from the entry.
    if (!x.ReadsBackExactly())
        throw Exception("The file \"" + fileName +
                        "\" cannot be written back unchanged: it is not valid " +
                        EncodingName(x.Encoding()) + ".");
    // The whole text is re-encoded with the original mark, so only the switched entry's bytes
    // differ from the file as it was read.
    WriteFileAtomic(fileName, x.EncodeText(disable ? x.CommentOutNode(*e) : x.RestoreNode(*e)));
    return sw_Changed;
}

bool TaskCanBeCommentedOut(const std::string& fileName, const std::string& definitionFile) {
    const TProductXml x = TProductXml::Load(fileName);
    const TProductTaskEntry* e = WalkTo(x, true, definitionFile);
    // A file with no live entry for the definition file counts as switchable; a file that cannot
    // be loaded raises as Load does.
    return !e || x.CanCommentOut(*e);
}

std::string CombinePath(const std::string& left, const std::string& right) {
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    // right counts as rooted when it starts with a separator or with a letter and a colon, as in
    // "D:x", and then left is ignored. Example: left "C:\svc" and right "Resources\product.xml"
    // give "C:\svc\Resources\product.xml".
    const bool rooted =
        !right.empty() && (isSeparator(right[0]) || (right.size() >= 2 && right[1] == ':' &&
                                                     ((right[0] >= 'A' && right[0] <= 'Z') ||
                                                      (right[0] >= 'a' && right[0] <= 'z'))));
    if (left.empty() || rooted)
        return right;
    if (right.empty())
        return left;
    return isSeparator(left.back()) ? left + right : left + "\\" + right;
}

} // namespace cv
