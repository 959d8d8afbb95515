/*
 * Builds reproducible Lumo texts for the editor tests from a seed. GenerateLumoProgram writes
 * well-formed programs, and GenerateLumoSoup writes lines of random fragments. Both draw from one
 * xorshift generator, so a seed gives the same text with every standard library. TProgram appends
 * indented CR LF lines to its text: first a fixed declaration head, then statements until the
 * requested size is reached, nesting blocks, loops, cases and IF/ELSE up to four levels deep. The
 * soup takes its pieces from a table of valid and broken tokens and mixes CR LF and LF line ends.
 */
#include "LumoCorpus.h"

#include <array>
#include <iterator>
#include <string_view>
#include <vector>

namespace cvtest {

namespace {

// A small generator whose sequence is the same with every standard library.
class TRandom {
public:
    // The seed is multiplied and offset before use, so seed 0 starts from 0x9E3779B9 rather than
    // from zero, a state the shifts in Next would never leave.
    explicit TRandom(uint32_t seed) : FState(seed * 2654435761u + 0x9E3779B9u) {}
    // One xorshift step with shifts 13, 17 and 5 on the 32-bit state; the new state is also the
    // value returned.
    uint32_t Next() {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return FState;
    }
    // n must be positive; the remainder lies from 0 to n - 1, so Below(7) gives one of 0 to 6.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    // Chance(25) holds for 25 of the 100 values of Below(100), namely 0 to 24.
    bool Chance(int percent) { return Below(100) < percent; }
    // Returns one element of the container, which for these tables is a view of a string literal.
    template <typename C> std::string_view Pick(const C& items) {
        return items[static_cast<size_t>(Below(static_cast<int>(std::size(items))))];
    }

private:
    uint32_t FState;
};

// The same twelve names that Build's #LOCAL lines declare, so generated statements use only
// declared locals.
constexpr std::array<std::string_view, 12> Locals = {"POOL_SIZE", "RETRIES", "I",     "J",
                                                     "APL_COUNT", "TIMEOUT", "STATE", "NAMES",
                                                     "LIMIT",     "COUNTER", "MSG",   "FLAGS"};
// Quoted object names; statements join one to an attribute with a colon.
constexpr std::array<std::string_view, 8> Objects = {"'MAIN'",    "'HIST'", "'SCHED'",  "'APL_1'",
                                                     "'PUMP_07'", "'NET'",  "'REPORT'", "'ALARM'"};
constexpr std::array<std::string_view, 8> Attributes = {"NAME", "STATE", "OV", "BC",
                                                        "TS",   "LN",    "IU", "SE"};
// System variables, each written with a leading % or @.
constexpr std::array<std::string_view, 6> Variables = {"%SYS_STATE", "@LOG_LEVEL", "%TODAY",
                                                       "@SHADOW",    "%APL_NR",    "@NODE"};

class TProgram {
public:
    // bytes is the size Build keeps adding statements until it reaches.
    TProgram(uint32_t seed, size_t bytes) : R(seed), FTarget(bytes) {}

    // The head has declarations with and without defaults, LIST and MAX values whose inner commas
    // do not separate declarations, and a #LOCAL continued onto the next line by its trailing "
    // -".
    std::string Build() {
        Line("; Generated start-up program");
        Line("#ARGUMENT START_MODE, RETRY_LIMIT = 3");
        Line("#LOCAL POOL_SIZE = 512, RETRIES = 0, I, J, APL_COUNT = 4");
        Line("#LOCAL TIMEOUT = 1.5, STATE = \"COLD\", NAMES = LIST(\"MAIN\", \"HIST\"), -");
        Line("       LIMIT = MAX(10, 20), COUNTER, MSG, FLAGS = VECTOR(0, 0, 1)");
        Line("");
        // Each pass adds a whole statement, and a nested one may be many lines long, so the text
        // stops growing only once it is at or past the target.
        while (FText.size() < FTarget)
            Statement(0);
        return FText;
    }

private:
    // Each level of FIndent adds three spaces, so a line at level 2 starts with six.
    void Line(std::string_view text) {
        FText.append(static_cast<size_t>(FIndent) * 3, ' ');
        FText += text;
        FText += "\r\n";
    }
    std::string Expression() {
        switch (R.Below(7)) {
        case 0:
            return std::string(R.Pick(Locals)) + " + " + std::to_string(R.Below(100));
        case 1:
            return std::string(R.Pick(Objects)) + ":" + std::string(R.Pick(Attributes));
        case 2:
            return "\"" + std::string(R.Pick(Attributes)) + " is \"\"" +
                   std::string(R.Pick(Locals)) + "\"\"\"";
        case 3:
            return std::to_string(R.Below(50)) + "." + std::to_string(R.Below(10));
        case 4:
            return std::string(R.Pick(Variables));
        case 5:
            return "MAX(" + std::string(R.Pick(Locals)) + ", " + std::to_string(R.Below(9)) + ")";
        default:
            return std::string(R.Pick(Locals));
        }
    }
    // A local, an operator and an expression. A quarter of conditions gain a second part: half of
    // those add "AND NOT" and a variable, and half add a lower-case "or", so the case of keywords
    // varies.
    std::string Condition() {
        static constexpr std::array<std::string_view, 6> ops = {"==", "<>", ">=", "<=", "<", ">"};
        std::string c =
            std::string(R.Pick(Locals)) + " " + std::string(R.Pick(ops)) + " " + Expression();
        if (R.Chance(25))
            c += R.Chance(50) ? " AND NOT " + std::string(R.Pick(Variables))
                              : " or " + std::string(R.Pick(Locals)) + " == 0";
        return c;
    }
    // The opening and closing lines share the caller's indent, while the 1 to 4 statements between
    // them go one level deeper; depth grows by one, which bounds the nesting.
    void Block(int depth, std::string_view open, std::string_view close) {
        Line(open);
        ++FIndent;
        const int n = 1 + R.Below(4);
        for (int i = 0; i < n; ++i)
            Statement(depth + 1);
        --FIndent;
        Line(close);
    }
    // The ELSE branch may start on the line that closes the THEN branch.
    void IfThenElse(int depth) {
        // Chance(40) fails 60 times in 100, giving a THEN block alone. Otherwise ELSE gets a line
        // of its own, or, half the time, sits on the line that closes the THEN block and opens the
        // ELSE one. In that last form the second Block opens with a comment line.
        Line("#IF " + Condition() + " #THEN");
        if (!R.Chance(40)) {
            Block(depth, "#BLOCK", "#BLOCK_END");
        } else if (R.Chance(50)) {
            Block(depth, "#BLOCK", "#BLOCK_END");
            Line("#ELSE");
            Block(depth, "#BLOCK", "#BLOCK_END");
        } else {
            Block(depth, "#BLOCK", "#BLOCK_END #ELSE #BLOCK");
            Block(depth, "; otherwise", "#BLOCK_END");
        }
    }
    // Below depth 4 all fourteen shapes can come up, and 9 to 13 nest. At depth 4 only the flat
    // shapes 0 to 8 remain, so nothing nests deeper. Shapes 0 and 1 both write a #SET, which
    // therefore comes up twice as often as any other shape.
    void Statement(int depth) {
        const bool nest = depth < 4;
        switch (R.Below(nest ? 14 : 9)) {
        case 0:
        case 1:
            Line("#SET " + std::string(R.Pick(Locals)) + " = " + Expression());
            break;
        case 2:
            Line("#SET " + std::string(R.Pick(Objects)) + ":" + std::string(R.Pick(Attributes)) +
                 " = " + Expression() + "   ; " + std::string(R.Pick(Attributes)) + " of it");
            break;
        case 3:
            // An IF with its THEN statement on the same line opens no block.
            Line("#IF " + Condition() + " #THEN #SET " + std::string(R.Pick(Locals)) + " = " +
                 Expression());
            break;
        case 4:
            // A string with doubled quotes, then "+ -" continuing the statement onto a line one
            // level deeper.
            Line("#PRINT \"Step \"\"" + std::to_string(R.Below(999)) + "\"\" of \" + -");
            ++FIndent;
            Line(Expression() + " + \" done\"");
            --FIndent;
            break;
        case 5:
            Line("; " + std::string(R.Pick(Attributes)) + " check for " +
                 std::string(R.Pick(Objects)));
            break;
        case 6:
            Line("#PAUSE " + std::to_string(R.Below(5)) + "." + std::to_string(R.Below(10)));
            break;
        case 7:
            Line("#EXEC_AFTER " + std::to_string(R.Below(60)) + " " + std::string(R.Pick(Objects)) +
                 ":" + std::string(R.Pick(Attributes)));
            break;
        case 8:
            // The continuation mark is followed by a comment on the same line, and the next line
            // carries on the expression.
            Line("#SET MSG = " + Expression() + " + -   ; continued");
            ++FIndent;
            Line(Expression());
            --FIndent;
            break;
        case 9:
            IfThenElse(depth);
            break;
        case 10:
            // A counted loop from 1 to a bound between 1 and 20.
            Block(depth, "#LOOP_WITH I = 1 .. " + std::to_string(1 + R.Below(20)), "#LOOP_END");
            break;
        case 11:
            Block(depth, "#LOOP " + Condition(), "#LOOP_END");
            break;
        case 12: {
            // A CASE with 1 to 3 one-line WHEN branches and an OTHERWISE, these lines one level
            // in, and CASE_END at the CASE's indent.
            Line("#CASE " + std::string(R.Pick(Locals)));
            ++FIndent;
            const int whens = 1 + R.Below(3);
            for (int i = 0; i < whens; ++i)
                Line("#WHEN " + std::to_string(i) + ", " + std::to_string(i + 10) +
                     " #DO #SET STATE = \"" + std::string(R.Pick(Attributes)) + "\"");
            Line("#OTHERWISE #SET STATE = \"COLD\"");
            --FIndent;
            Line("#CASE_END");
            break;
        }
        default:
            Block(depth, "#BLOCK", "#BLOCK_END");
            break;
        }
    }

    TRandom R;
    size_t FTarget;
    std::string FText;
    int FIndent = 0;
};

// Pieces for the soup: keywords in mixed case, unknown and bare #, quoted names and strings left
// open, doubled quotes, odd numbers and dots, operators, brackets, bytes above 127, a tab, a lone
// CR and a control byte.
constexpr std::string_view Fragments[] = {
    "#IF",        "#THEN",     "#ELSE",
    "#ELSE_IF",   "#SET",      "#If",
    "#then",      "#BLOCK",    "#BLOCK_END",
    "#LOOP_WITH", "#LOOP_END", "#FOO",
    "#",          "#.",        "#DO",
    "#PRINT",     "#local",    "NAME",
    "A:B",        "A:",        "a1_b",
    "X:Y:Z",      "'Q'",       "'APL':NAME",
    "'unclosed",  ":",         "::",
    "1:P",        "\"s\"",     "\"a\"\"b\"",
    "\"\"",       "\"\"\"",    "\"open",
    "1.2.3",      "12.",       "12.5",
    "1..5",       "..",        "...",
    "AND",        "and",       "Or",
    "NOT",        "note",      "@",
    "@v1",        "%",         "%1",
    "!b",         "!",         ".d",
    ".",          "-",         "+",
    "=",          ">=",        "<=",
    "<>",         "==",        "=>",
    "(",          ")",         ",",
    "*",          "/",         "[",
    "]",          "\xC3\xA9",  "\xE2\x82\xAC",
    "\t",         "  ",        "\r",
    "LIST",       "vector",    "MAX(1, 2)",
    "{",          "$",         "\x01",
};

} // namespace

// The same seed and size always give the same text.
std::string GenerateLumoProgram(uint32_t seed, size_t bytes) {
    return TProgram(seed, bytes).Build();
}

std::string GenerateLumoSoup(uint32_t seed, int lines) {
    TRandom r(seed);
    std::string text;
    // Each line end is CR LF or LF at even odds, so one text mixes both kinds.
    auto end = [&] { text += r.Chance(50) ? "\r\n" : "\n"; };
    // A declaration head now and then, so that local names get their style.
    if (r.Chance(70)) {
        // In 70 texts of 100 a two-line declaration head comes first. The #LOCAL variant ends in "
        // -", so it continues onto the next #LOCAL line.
        text += r.Chance(50) ? "#ARGUMENT NAME, a1_b" : "#LOCAL Q = LIST(1, (2)), note, -";
        end();
        text += "#LOCAL X = 1, Y";
        end();
    }
    // Each line gets 0 to 8 fragments. After the first, 80 in 100 are preceded by a space and the
    // rest are glued on, so "#SET" and "NAME" can join into one word.
    for (int i = 0; i < lines; ++i) {
        const int n = r.Below(9);
        for (int k = 0; k < n; ++k) {
            if (k > 0 && r.Chance(80))
                text += ' ';
            text += r.Pick(Fragments);
        }
        // Ten outcomes: five tails at 10 in 100 each, and no tail half the time.
        switch (r.Below(10)) {
        case 0:
            text += " -";
            break;
        case 1:
            text += " - ; continued";
            break;
        case 2:
            text += " ; comment \"x\"";
            break;
        case 3:
            text += " #THEN";
            break;
        case 4:
            // An unclosed quoted name swallows the line feed; a colon may start the next line.
            text += " 'open";
            // This line end falls inside the open quoted name, and the next line may start
            // directly with the colon.
            end();
            text += r.Chance(50) ? ":ATTR" : " :ATTR";
            break;
        default:
            break;
        }
        end();
    }
    return text;
}

} // namespace cvtest
