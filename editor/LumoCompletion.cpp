/*
 * Decides what the editor offers at the caret. The Lumo line around the caret, bounded by line
 * feeds, is scanned into tokens, and the token that holds the caret chooses: keywords in a
 * command, declared names in a name or after a blank, or nothing in comments, strings, numbers and
 * the like. Names are then refused when the statement up to the caret still names what an ARGUMENT
 * or LOCAL command declares. CompletionList and CompletionText shape the component's list and the
 * text inserted from it.
 */
#include "LumoCompletion.h"

#include "core/Text.h"
#include "editor/LumoScanner.h"
#include "editor/SearchFrameLogic.h"

#include <algorithm>

namespace cv {

namespace {

std::string_view WholeText(const ILumoDocument& Doc) {
    const int length = Doc.GetLength();
    return length > 0 ? std::string_view(Doc.GetCharacterPointer(), static_cast<size_t>(length))
                      : std::string_view();
}

// The tokens of a piece of text, with their kinds.
struct TToken {
    std::string_view Text;
    int Start;
    int End;
    int Kind;
};

// The views point into Text, not into the memory document's copy, so they remain valid after the
// copy is gone for as long as the caller's text lives.
std::vector<TToken> Tokens(std::string_view Text) {
    TLumoMemoryDocument doc(Text);
    TLumoScanner scanner;
    scanner.ScintillaInstance(&doc);
    scanner.SetStart(0);
    std::vector<TToken> tokens;
    RStyleToken token;
    while (scanner.Position() < doc.GetLength()) {
        scanner.GetStyleToken(token);
        if (!token.Token.empty())
            tokens.push_back({Text.substr(static_cast<size_t>(token.StartPos),
                                          static_cast<size_t>(token.EndPos - token.StartPos)),
                              token.StartPos, token.EndPos, scanner.TokenKind()});
    }
    return tokens;
}

// Whether the caret stands where an ARGUMENT or LOCAL command names what it declares. `Before`
// is the statement up to the caret; the word being typed at its end is left out.
bool NamingInDeclaration(std::string_view Before) {
    // The name that ends at the caret is still being typed, so the reader sees only what precedes
    // it.
    std::vector<TToken> tokens = Tokens(Before);
    if (!tokens.empty() && tokens.back().Kind == LumoKind::Name &&
        tokens.back().End == static_cast<int>(Before.size()))
        tokens.pop_back();
    TLumoDeclarationReader reader;
    for (const TToken& t : tokens) {
        if (t.Kind == LumoKind::Comment)
            continue;
        if (reader.Feed(t.Text, t.Kind) == TLumoDeclarationReader::TStep::ds_HeadEnds)
            return false;
    }
    return reader.Naming();
}

} // namespace

TCompletion CompletionAt(const ILumoDocument& Doc, int Caret) {
    const std::string_view text = WholeText(Doc);
    if (Caret < 0 || Caret > static_cast<int>(text.size()))
        return {};
    // The Lumo line that holds the caret.
    size_t lineStart = text.rfind('\n', Caret > 0 ? static_cast<size_t>(Caret - 1) : 0);
    lineStart = lineStart == std::string_view::npos || Caret == 0 ? 0 : lineStart + 1;
    size_t lineEnd = text.find('\n', static_cast<size_t>(Caret));
    lineEnd = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    const int caret = Caret - static_cast<int>(lineStart);

    TCompletion names{TCompletionKind::ck_Names, 0};
    const std::vector<TToken> tokens = Tokens(line);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TToken& t = tokens[i];
        // Only tokens with Start < caret <= End count: a token ending at the caret is still being
        // typed, and one starting at it is not.
        if (t.Start >= caret || t.End < caret)
            continue;
        // The token that holds the caret, or ends at it.
        switch (t.Kind) {
        case LumoKind::Command:
            // The token's first byte is left out of the entered part: with the token at 4 and the
            // caret at 7, Entered is 2.
            return {TCompletionKind::ck_Keywords, caret - t.Start - 1};
        case LumoKind::Comment:
            return {};
        case LumoKind::String:
        case LumoKind::QuotedName:
            // Right after a closing quote the caret is outside; anywhere else it is inside.
            if (t.End != caret || t.Text.size() < 2 || t.Text.back() != t.Text.front())
                return {};
            break;
        case LumoKind::Name:
            // An attribute's name, after the colon of a name or a quoted name, is no declared name.
            if (t.Text.substr(0, static_cast<size_t>(caret - t.Start)).find(':') !=
                    std::string_view::npos ||
                (i > 0 && tokens[i - 1].Kind == LumoKind::Colon && tokens[i - 1].End == t.Start))
                return {};
            names.Entered = caret - t.Start;
            break;
        case LumoKind::Number:
        case LumoKind::Variable:
        case LumoKind::Bang:
        case LumoKind::Dot:
            return {};
        default:
            break;
        }
    }
    // A name being declared is new: there is nothing to offer.
    const int statementStart =
        Doc.PositionFromLine(StatementLines(Doc, Doc.LineFromPosition(Caret)).first);
    if (NamingInDeclaration(text.substr(static_cast<size_t>(statementStart),
                                        static_cast<size_t>(Caret - statementStart))))
        return {};
    return names;
}

std::string CompletionList(std::vector<std::string> Words) {
    const auto less = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) {
                                                return static_cast<unsigned char>(UpperAscii(x)) <
                                                       static_cast<unsigned char>(UpperAscii(y));
                                            });
    };
    // A stable sort keeps equal words in their given order and unique keeps the first of each run,
    // so the first spelling survives: {"Size", "SIZE", "alpha"} gives "alpha Size".
    std::stable_sort(Words.begin(), Words.end(), less);
    Words.erase(
        std::unique(Words.begin(), Words.end(),
                    [](const std::string& a, const std::string& b) { return SameText(a, b); }),
        Words.end());
    std::string list;
    for (const std::string& word : Words) {
        if (!list.empty())
            list += ' ';
        list += word;
    }
    return list;
}

const std::string& LumoKeywordList() {
    static const std::string list =
        CompletionList(std::vector<std::string>(LumoKeywords.begin(), LumoKeywords.end()));
    return list;
}

std::string CompletionText(std::string_view Entry, std::string_view Typed, TCompletionKind Kind) {
    if (Kind != TCompletionKind::ck_Keywords)
        return std::string(Entry);
    // Lower case only when what was typed has a lower-case ASCII letter and no upper-case one:
    // "lo" gives "loop" for LOOP, while "Lo" and "" keep LOOP.
    const bool lower =
        std::any_of(Typed.begin(), Typed.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool upper =
        std::any_of(Typed.begin(), Typed.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!lower || upper)
        return std::string(Entry);
    return LowerCase(Entry);
}

std::string_view LeadingBlanks(std::string_view Line) {
    size_t n = 0;
    while (n < Line.size() && (Line[n] == ' ' || Line[n] == '\t'))
        ++n;
    return Line.substr(0, n);
}

} // namespace cv
