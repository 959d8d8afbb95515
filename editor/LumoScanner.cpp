#include "LumoScanner.h"

#include "core/Text.h"
#include "editor/LumoBlocks.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace cv {

const std::array<std::string_view, 46> LumoKeywords = {
    "ARGUMENT",    "BLOCK",       "BLOCK_END",   "CASE",       "WHEN",      "OTHERWISE",
    "CASE_END",    "DO",          "ERROR",       "IF",         "THEN",      "ELSE_IF",
    "ELSE",        "LOCAL",       "LOOP",        "LOOP_END",   "LOOP_WITH", "LOOP_EXIT",
    "ON",          "PAUSE",       "RETURN",      "SET_TIME",   "CREATE",    "DELETE",
    "EXEC",        "EXEC_AFTER",  "GET",         "INIT_QUERY", "MODIFY",    "SEARCH",
    "SET",         "LIST",        "PRINT",       "PATH",       "REP_LIB",   "CLOSE_FILE",
    "CREATE_FILE", "DELETE_FILE", "OPEN_FILE",   "READ",       "READ_KEYS", "READ_NEXT",
    "READ_PREV",   "REMOVE",      "RENAME_FILE", "WRITE",
};

namespace {

// Character classes as one table of bits: a 256-entry set lookup per test.
enum : uint8_t {
    ccBlank = 1,
    ccOperator = 2,
    ccLetter = 4,
    ccWord = 8,
    ccDigit = 16,
    ccPunctuation = 32,
};

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> t{};
    t['\t'] = t['\r'] = t[' '] = ccBlank;
    for (unsigned char c : {'+', '-', '<', '=', '>'})
        t[c] = ccOperator;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = ccLetter | ccWord;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = ccLetter | ccWord;
    t['_'] = ccLetter | ccWord;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = ccDigit | ccWord;
    t['('] = t[')'] = t[','] = ccPunctuation;
    return t;
}
constexpr std::array<uint8_t, 256> Classes = MakeClasses();

// Which rule of the border search a token's first byte selects.
enum : uint8_t {
    brOther,
    brOperator, // an operator start or ":"
    brLetter,
    brDigit,
    brComment,
    brQuote,
    brVariable,
    brMark, // "#", "!" or "."
    brLineFeed,
};

constexpr std::array<uint8_t, 256> MakeRules() {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {'+', '-', '<', '=', '>', ':'})
        t[c] = brOperator;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = brLetter;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = brLetter;
    t['_'] = brLetter;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = brDigit;
    t[';'] = brComment;
    t['"'] = t['\''] = brQuote;
    t['@'] = t['%'] = brVariable;
    t['#'] = t['!'] = t['.'] = brMark;
    t['\n'] = brLineFeed;
    return t;
}
constexpr std::array<uint8_t, 256> Rules = MakeRules();

// A byte read as signed and widened to 16 bits: 0x80 and above become codes above 255.
inline uint16_t CodeOf(char b) {
    return static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(b)));
}
inline bool Is(uint16_t code, uint8_t cls) {
    return code < 256 && (Classes[code] & cls) != 0;
}
inline bool ByteIs(char b, uint8_t cls) {
    return (Classes[static_cast<unsigned char>(b)] & cls) != 0;
}

inline unsigned char UpperByte(char c) {
    return static_cast<unsigned char>(UpperAscii(c));
}

// FNV-1a over the upper-cased bytes.
uint32_t HashIgnoringCase(std::string_view word) {
    uint32_t h = 2166136261u;
    for (char c : word)
        h = (h ^ UpperByte(c)) * 16777619u;
    return h;
}

// The first line start after `pos` in the component's line model, or INT_MAX when the text
// ends first.
int LineStartAfter(const char* t, int n, int pos) {
    const size_t next =
        NextLineStart(std::string_view(t, static_cast<size_t>(n)), static_cast<size_t>(pos));
    return next == std::string_view::npos ? INT_MAX : static_cast<int>(next);
}

// The block depth at the start of `line`: what the line before it ended with.
int FoldLevelAtStart(const ILumoDocument& doc, int line) {
    if (line <= 0)
        return SciFoldLevelBase;
    const int after = (doc.GetFoldLevel(line - 1) >> 16) & SciFoldLevelNumberMask;
    return after >= SciFoldLevelBase ? after : SciFoldLevelBase;
}

} // namespace

// --- TLumoWordSet -------------------------------------------------------------------------

void TLumoWordSet::Clear() {
    FWords.clear();
    std::fill(FSlots.begin(), FSlots.end(), 0);
    FLongest = 0;
    FFirsts = {};
    FLengths = 0;
}

void TLumoWordSet::Insert(std::string_view Word) {
    if (ContainsIgnoringCase(Word))
        return;
    if ((FWords.size() + 1) * 2 > FSlots.size()) {
        // Grow to keep at least half the slots empty, and place every word again.
        FSlots.assign(std::max<size_t>(16, FSlots.size() * 2), 0);
        const size_t mask = FSlots.size() - 1;
        for (size_t i = 0; i < FWords.size(); ++i) {
            size_t slot = HashIgnoringCase(FWords[i]) & mask;
            while (FSlots[slot] != 0)
                slot = (slot + 1) & mask;
            FSlots[slot] = static_cast<int32_t>(i + 1);
        }
    }
    FWords.push_back(UpperCase(Word));
    const size_t mask = FSlots.size() - 1;
    size_t slot = HashIgnoringCase(Word) & mask;
    while (FSlots[slot] != 0)
        slot = (slot + 1) & mask;
    FSlots[slot] = static_cast<int32_t>(FWords.size());
    FLongest = std::max(FLongest, Word.size());
    if (!Word.empty()) {
        const unsigned char first = UpperByte(Word[0]);
        FFirsts[first >> 6] |= uint64_t{1} << (first & 63);
    }
    FLengths |= uint64_t{1} << std::min<size_t>(Word.size(), 63);
}

bool TLumoWordSet::ContainsIgnoringCase(std::string_view Word) const {
    // Most words are no member: the first letter and the length tell most of them apart.
    if (Word.empty() || Word.size() > FLongest)
        return false;
    const unsigned char first = UpperByte(Word[0]);
    if (!(FFirsts[first >> 6] >> (first & 63) & 1) ||
        !(FLengths >> std::min<size_t>(Word.size(), 63) & 1))
        return false;
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = HashIgnoringCase(Word) & mask; FSlots[slot] != 0; slot = (slot + 1) & mask)
        if (SameText(FWords[static_cast<size_t>(FSlots[slot] - 1)], Word))
            return true;
    return false;
}

// --- TLumoScanner -------------------------------------------------------------------------

TLumoScanner::TLumoScanner() : TLumoScanner(true) {}

TLumoScanner::TLumoScanner(bool WithReservedWords) {
    if (WithReservedWords) {
        LumoReservedWords = std::make_unique<TLumoWordSet>();
        for (std::string_view keyword : LumoKeywords)
            LumoReservedWords->Insert(keyword);
    }
}

TLumoScanner::~TLumoScanner() = default;

void TLumoScanner::ScintillaInstance(ILumoDocument* Value) {
    ScintillaI = Value;
    FText = nullptr;
    FLength = 0;
    if (ScintillaSetEvent)
        ScintillaSetEvent(*this);
}

void TLumoScanner::SetStart(int Pos) {
    cChar = nChar = 0;
    SavedPos = 0;
    LineContinuing = false;
    FText = ScintillaI ? ScintillaI->GetCharacterPointer() : nullptr;
    FLength = FText ? ScintillaI->GetLength() : 0;
    CurPos = std::clamp(Pos, 0, FLength);
    ReadChars();
}

void TLumoScanner::ReadChars() {
    cChar = CurPos < FLength ? CodeOf(FText[CurPos]) : 0;
    nChar = CurPos + 1 < FLength ? CodeOf(FText[CurPos + 1]) : 0;
}

void TLumoScanner::NextChar() {
    ++CurPos;
    ReadChars();
}

void TLumoScanner::NextBorder() {
    // Each rule also knows the kind GetTokenType gives the token it ends, so the styler need
    // not look at the token again.
    const char* t = FText;
    const int n = FLength;
    const uint16_t c = cChar;
    int p = CurPos;
    switch (c < 256 ? Rules[c] : uint8_t{brOther}) {
    case brOperator:
        if ((c == '>' && nChar == '=') || (c == '<' && (nChar == '=' || nChar == '>')) ||
            (c == '=' && nChar == '='))
            ++p;
        LineContinuing = c == '-';
        ++p;
        FTokenKind = c == ':' ? LumoKind::Colon : LumoKind::Operator;
        break;
    case brLetter: {
        // A name, and an attribute after one colon: A:B is one token.
        LineContinuing = false;
        ++p;
        while (p < n && ByteIs(t[p], ccWord))
            ++p;
        if (p < n && t[p] == ':') {
            ++p;
            while (p < n && ByteIs(t[p], ccWord))
                ++p;
        }
        FTokenKind = LumoKind::Name;
        const std::string_view word(t + CurPos, static_cast<size_t>(p - CurPos));
        if ((word.size() == 2 || word.size() == 3) &&
            (SameText(word, "not") || SameText(word, "and") || SameText(word, "or")))
            FTokenKind = LumoKind::Operator;
        break;
    }
    case brDigit:
        // Digits, and a "." only where a digit follows it: 1.2.3 is one token, no exponents.
        LineContinuing = false;
        ++p;
        for (;;) {
            if (p < n && ByteIs(t[p], ccDigit))
                ++p;
            else if (p + 1 < n && t[p] == '.' && ByteIs(t[p + 1], ccDigit))
                ++p;
            else
                break;
        }
        FTokenKind = LumoKind::Number;
        break;
    case brComment: {
        // To the line feed; a "-" before the comment still continues the line.
        const void* lf = std::memchr(t + p, '\n', static_cast<size_t>(n - p));
        p = lf ? static_cast<int>(static_cast<const char*>(lf) - t) : n;
        FTokenKind = LumoKind::Comment;
        break;
    }
    case brQuote: {
        // To the closing quote, or through the line feed, or to the end of the text; two
        // double quotes in a row stand for one inside a string.
        LineContinuing = false;
        const char quote = static_cast<char>(c);
        ++p;
        while (p < n) {
            const char b = t[p++];
            if (b == '\n')
                break;
            if (b == quote) {
                if (quote == '"' && p < n && t[p] == '"') {
                    ++p;
                    continue;
                }
                break;
            }
        }
        FTokenKind = quote == '"' ? LumoKind::String : LumoKind::QuotedName;
        break;
    }
    case brVariable:
        LineContinuing = false;
        ++p;
        if (p < n && ByteIs(t[p], ccLetter))
            while (p < n && ByteIs(t[p], ccWord))
                ++p;
        FTokenKind = LumoKind::Variable;
        break;
    case brMark:
        LineContinuing = false;
        if (nChar == '.') {
            p += 2;
        } else {
            ++p;
            while (p < n && ByteIs(t[p], ccLetter))
                ++p;
        }
        FTokenKind = c == '#'       ? LumoKind::Command
                     : c == '!'     ? LumoKind::Bang
                     : nChar == '.' ? LumoKind::Operator
                                    : LumoKind::Dot;
        break;
    case brLineFeed:
        ++p;
        FTokenKind = LumoKind::LineFeed;
        break;
    default:
        // Anything else, the end of the text included, is one byte.
        LineContinuing = false;
        FTokenKind = p >= n                 ? LumoKind::Punctuation // no text at all
                     : Is(c, ccPunctuation) ? LumoKind::Punctuation
                                            : LumoKind::Error;
        ++p;
        break;
    }
    CurPos = p;
    ReadChars();
}

void TLumoScanner::GetStyleToken(RStyleToken& Token) {
    if (Is(cChar, ccBlank)) {
        int p = CurPos;
        while (p < FLength && ByteIs(FText[p], ccBlank))
            ++p;
        CurPos = p;
        ReadChars();
    }
    const int start = CurPos;
    NextBorder();
    const int end = std::max(CurPos, start);
    const int stop = std::min(end, FLength);
    const std::string_view text =
        stop > start ? std::string_view(FText + start, static_cast<size_t>(stop - start))
                     : std::string_view();
    if (LineContinuing && text.size() == 1 && text[0] == '\n') {
        Token.Token = {};
        Token.StartPos = Token.EndPos = end;
        FTokenKind = LumoKind::Punctuation;
    } else {
        Token.Token = text;
        Token.StartPos = start;
        Token.EndPos = end;
    }
}

int TLumoScanner::GetTokenType(std::string_view Token) {
    if (Token.empty())
        return LumoKind::Punctuation;
    const char first = Token[0];
    if (first == '\n')
        return LumoKind::LineFeed;
    if (Token.size() == 1 && first == ':')
        return LumoKind::Colon;
    if (ByteIs(first, ccPunctuation))
        return LumoKind::Punctuation;
    if (ByteIs(first, ccOperator) || Token == ".." || SameText(Token, "not") ||
        SameText(Token, "and") || SameText(Token, "or"))
        return LumoKind::Operator;
    switch (first) {
    case '#':
        return LumoKind::Command;
    case ';':
        return LumoKind::Comment;
    case '!':
        return LumoKind::Bang;
    case '.':
        return LumoKind::Dot;
    case '"':
        return LumoKind::String;
    case '\'':
        return LumoKind::QuotedName;
    case '@':
    case '%':
        return LumoKind::Variable;
    default:
        break;
    }
    if (ByteIs(first, ccDigit))
        return LumoKind::Number;
    if (ByteIs(first, ccLetter))
        return LumoKind::Name;
    return LumoKind::Error;
}

bool TLumoScanner::IsReservedWord(std::string_view Word) const {
    return LumoReservedWords && LumoReservedWords->ContainsIgnoringCase(Word);
}

TLumoLineEnding TLumoScanner::LineEnding(std::string_view Line) {
    TLumoScanner scanner(false);
    scanner.FText = Line.data();
    scanner.FLength = static_cast<int32_t>(Line.size());
    scanner.ReadChars();
    bool tokens = false;
    for (;;) {
        while (Is(scanner.cChar, ccBlank))
            scanner.NextChar();
        if (scanner.CurPos >= scanner.FLength || scanner.cChar == '\n')
            break;
        scanner.NextBorder();
        tokens = tokens || scanner.FTokenKind != LumoKind::Comment;
    }
    if (!tokens)
        return TLumoLineEnding::le_PassesThrough;
    return scanner.LineContinuing ? TLumoLineEnding::le_Continues : TLumoLineEnding::le_Ends;
}

// --- TLumoDeclarationReader ---------------------------------------------------------------

TLumoDeclarationReader::TStep TLumoDeclarationReader::Feed(std::string_view Token, int Kind) {
    if (FSkipping) {
        if (FDepth == 0) {
            if (Token == "(") {
                FDepth = 1;
                return TStep::ds_None;
            }
            FSkipping = false;
        } else {
            if (Token == "(")
                ++FDepth;
            else if (Token == ")" && --FDepth == 0)
                FSkipping = false; // and the ")" is looked at below
            if (FSkipping)
                return TStep::ds_None;
        }
    }

    TStep step = TStep::ds_None;
    if (FDeclaring) {
        if (Kind == LumoKind::LineFeed) {
            FDeclaring = false;
            if (FPhase == 1 || FPhase == 2)
                step = TStep::ds_Declared;
        } else if (FPhase == 0) {
            if (Kind == LumoKind::Name) {
                FName.assign(Token);
                FPhase = 1;
            } else if (Token != "-") {
                FDeclaring = false;
            }
        } else if (FPhase == 1) {
            if (Token == ",") {
                step = TStep::ds_Declared;
                FPhase = 0;
            } else if (Token == "=") {
                FPhase = 2;
            } else if (Token != "-") {
                FDeclaring = false;
            }
        } else if (Token == ",") {
            step = TStep::ds_Declared;
            FPhase = 0;
        } else if (SameText(Token, "list") || SameText(Token, "vector")) {
            FSkipping = true;
            FDepth = 0;
        }
    }

    // Whether or not the declaration used it: a line feed ends any declaration, and a command
    // starts one or ends the head.
    if (Kind == LumoKind::LineFeed) {
        FDeclaring = false;
    } else if (Kind == LumoKind::Command) {
        const std::string_view word = Token.substr(1);
        if (!SameText(word, "ARGUMENT") && !SameText(word, "LOCAL"))
            return TStep::ds_HeadEnds;
        FDeclaring = true;
        FPhase = 0;
    }
    return step;
}

// --- TLumoLocalParser ---------------------------------------------------------------------

TLumoLocalParser::TLumoLocalParser(std::shared_ptr<ISystemInfo> System)
    : TLumoScanner(false), FSystem(std::move(System)) {}

TLumoLocalParser::~TLumoLocalParser() = default;

void TLumoLocalParser::ParentScintillaUpdated(TLumoScanner& Sender) {
    ScintillaInstance(Sender.ScintillaInstance());
}

void TLumoLocalParser::ParseLocals(int FromPos, int ToPos) {
    if (FSystem)
        FSystem->DebugOutput("LocalParser.ParseLocals called, ThreadID = " +
                             std::to_string(FSystem->CurrentThreadId()) +
                             " from=" + std::to_string(FromPos) + ", to=" + std::to_string(ToPos));
    FDefinedLocals.clear();
    FDeclaredNames.clear();
    FDeclared.Clear();
    if (!ScintillaI)
        return;
    SetStart(0);
    const int end = FLength;
    TLumoDeclarationReader reader;
    RStyleToken token;
    while (CurPos <= end && CurPos < FLength) {
        GetStyleToken(token);
        if (token.Token.empty() || FTokenKind == LumoKind::Comment)
            continue;
        const TLumoDeclarationReader::TStep step = reader.Feed(token.Token, FTokenKind);
        if (step == TLumoDeclarationReader::TStep::ds_HeadEnds)
            break;
        if (step != TLumoDeclarationReader::TStep::ds_Declared)
            continue;
        const std::string& name = reader.Name();
        if (!FDeclared.ContainsIgnoringCase(name))
            FDeclaredNames.push_back(name); // the first spelling is the one offered
        FDeclared.Insert(name);
        FDefinedLocals.insert_or_assign(UpperCase(name), token.StartPos);
    }
}

bool TLumoLocalParser::IsDeclared(std::string_view Name) const {
    return FDeclared.ContainsIgnoringCase(Name);
}

// --- TLumoStylingScanner ------------------------------------------------------------------

TLumoStylingScanner::TLumoStylingScanner(std::shared_ptr<ISystemInfo> System)
    : FLocalParser(std::make_unique<TLumoLocalParser>(std::move(System))) {
    ScintillaSetEvent = [this](TLumoScanner& Sender) {
        if (Sender.ScintillaInstance() != FLastDocument)
            FLastDeclared.clear(); // nothing is known of the colours another document has
        FLastDocument = Sender.ScintillaInstance();
        FLocalParser->ParentScintillaUpdated(Sender);
    };
}

TLumoStylingScanner::~TLumoStylingScanner() = default;

inline void TLumoStylingScanner::Paint(int Start, int End, int Style) {
    const size_t from = static_cast<size_t>(Start - FSectionStart);
    const size_t to = static_cast<size_t>(End - FSectionStart);
    if (to > FStyles.size())
        FStyles.resize(to, LumoStyle::Default);
    if (Style == LumoStyle::Default)
        return;
    char* styles = FStyles.data();
    if (to - from <= 16) {
        // Most tokens are short: a plain loop beats a call.
        for (size_t i = from; i < to; ++i)
            styles[i] = static_cast<char>(Style);
    } else {
        std::memset(styles + from, Style, to - from);
    }
}

void TLumoStylingScanner::StyleSect(int FromPos, int ToPos) {
    FLocalParser->ParseLocals(FromPos, ToPos);
    if (!ScintillaI)
        return;
    ILumoDocument& doc = *ScintillaI;
    // Uses of a name before FromPos were painted with the names declared then.
    FDeclaredNow.clear();
    for (const auto& entry : FLocalParser->DefinedLocals())
        FDeclaredNow.push_back(entry.first);
    std::sort(FDeclaredNow.begin(), FDeclaredNow.end());
    if (FDeclaredNow != FLastDeclared) {
        FromPos = 0;
        FLastDeclared.swap(FDeclaredNow);
    }
    SetStart(FromPos);
    // A lone carriage return ends a line for the component but not for Lumo, whose strings
    // and comments run on to the line feed: start after the last line feed before FromPos so
    // that every section is scanned as a whole-text scan would see it.
    int from = CurPos;
    while (from > 0 && FText[from - 1] != '\n')
        --from;
    if (from != CurPos)
        SetStart(from);
    const int to = std::clamp(ToPos, from, FLength);

    FSectionStart = from;
    FStyles.assign(static_cast<size_t>(to - from), LumoStyle::Default);
    FSquiggles.clear();

    // Lines are followed in the text itself; the document is asked once.
    int line = doc.LineFromPosition(from);
    int lineStart = from;
    int nextLineStart = LineStartAfter(FText, FLength, from);
    int commentStart = 0;
    // Fold levels are written last: a changed one may make the component fold or unfold, and
    // ask for styling ahead (this call again) while it works out the block.
    const int firstLine = line;
    std::vector<int> foldLevels;
    int levelNow = FoldLevelAtStart(doc, line);
    const std::string_view text(FText, static_cast<size_t>(FLength));
    // A line's fold level, from the blocks its "#" words open and close as block matching reads
    // them: the depth at its start, the depth after it in the upper bits. A line that leaves a
    // block open from the lowest depth it reached (an opening line, or one that closes a block
    // and opens the next, as "#BLOCK_END #ELSE #BLOCK") is a header at that lowest depth, so
    // the fold of the block it closed ends on the line before it.
    auto passLine = [&](int end, int state) {
        const TLineBlocks blocks = LineBlocks(text, lineStart, std::min(end, FLength),
                                              LineCommentStart(text, lineStart, state), levelNow,
                                              SciFoldLevelBase, SciFoldLevelNumberMask);
        const bool header = blocks.After > blocks.Lowest;
        foldLevels.push_back((header ? blocks.Lowest | SciFoldLevelHeaderFlag : levelNow) |
                             blocks.After << 16);
        levelNow = blocks.After;
        lineStart = end;
    };
    int previousKind = LumoKind::LineFeed;
    bool pending = false; // a THEN or ELSE waiting to see whether anything follows it
    std::pair<int, int> pendingRange{};

    RStyleToken token;
    // A THEN or ELSE pending at ToPos is decided by the token after it, so that a section
    // never leaves a verdict half made.
    while ((CurPos <= to || pending) && CurPos < FLength) {
        GetStyleToken(token);
        if (CurPos >= nextLineStart) {
            doc.SetLineState(line, commentStart);
            passLine(nextLineStart, commentStart);
            commentStart = 0;
            ++line;
            nextLineStart = LineStartAfter(FText, FLength, nextLineStart);
            // Lines a string ran through after lone carriage returns hold no comment.
            for (; CurPos >= nextLineStart; ++line) {
                doc.SetLineState(line, 0);
                passLine(nextLineStart, 0);
                nextLineStart = LineStartAfter(FText, FLength, nextLineStart);
            }
        }
        const std::string_view t = token.Token;
        if (t.empty())
            continue;
        const int kind = FTokenKind;
        int style = kind;
        bool error = false;
        switch (kind) {
        case LumoKind::Colon:
            // Valid only between a quoted name and its attribute name.
            pending = false;
            if (previousKind == LumoKind::QuotedName)
                style = LumoStyle::Name;
            else
                error = true;
            break;
        case LumoKind::Command: {
            const std::string_view word = t.substr(1);
            if (IsReservedWord(word)) {
                style = LumoStyle::Command;
                pending = SameText(word, "THEN") || SameText(word, "ELSE");
                if (pending)
                    pendingRange = {token.StartPos, token.EndPos};
            } else {
                error = true; // a pending THEN or ELSE stays pending
            }
            break;
        }
        case LumoKind::LineFeed:
            // A THEN or ELSE with nothing after it on its line.
            if (pending)
                FSquiggles.push_back(pendingRange);
            pending = false;
            style = LumoStyle::Default;
            break;
        case LumoKind::Name:
            pending = false;
            if (FLocalParser->IsDeclared(t))
                style = LumoStyle::Local;
            break;
        case LumoKind::Error:
            pending = false;
            error = true;
            break;
        default:
            pending = false;
            if (kind == LumoKind::Comment && commentStart == 0)
                commentStart = token.StartPos;
            break;
        }
        if (error) {
            style = LumoStyle::Error;
            FSquiggles.emplace_back(token.StartPos, token.EndPos);
        }
        Paint(token.StartPos, token.EndPos, style);
        previousKind = kind;
    }

    // The last line has no line end to pass; reaching the end of the text passes it, so its
    // state does not keep a comment position the line no longer has.
    if (CurPos >= FLength) {
        doc.SetLineState(line, commentStart);
        passLine(FLength, commentStart);
    }

    const int styled = static_cast<int>(FStyles.size());
    if (styled > 0)
        doc.SetStylingRun(from, styled, FStyles.data());
    // Clear the squiggles over everything restyled, the last token's tail past ToPos included.
    doc.SetIndicatorCurrent(LumoIndicatorError);
    if (styled > 0)
        doc.IndicatorClearRange(from, styled);
    for (const auto& [start, end] : FSquiggles)
        if (end > start)
            doc.IndicatorFillRange(start, end - start);
    for (size_t i = 0; i < foldLevels.size(); ++i)
        doc.SetFoldLevel(firstLine + static_cast<int>(i), foldLevels[i]);
}

} // namespace cv
