// One pass of SQLite's own token rules over the text, then one over its
// tokens keeping a stack of the clause each parenthesis level is in.
#include "ado/sqlite/sqlite_literals.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ado/jetsql/jet_datepart.h"
#include "ado/jetsql/jet_sql.h"
#include "com/com_error.h"

namespace ado::sqlite {
namespace {

// More parameters than this and the rest of the literals stay in the text.
constexpr std::size_t kMostLifted = 999;

// What each byte may be in a word, as SQLite's tokenizer has it: letters,
// '_' and every byte from 0x80 start one; digits and '$' go on with one.
enum : unsigned char { kStartsWord = 1, kInWord = 2 };
struct WordBytes {
    unsigned char of[256] = {};
    WordBytes() {
        for (int c = 0; c < 256; ++c) {
            const bool letter =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
            const bool more = (c >= '0' && c <= '9') || c == '$';
            of[c] = static_cast<unsigned char>((letter ? kStartsWord | kInWord : 0) |
                                               (more ? kInWord : 0));
        }
    }
};
const WordBytes kWordBytes;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v';
}
bool IsWordStart(char c) { return kWordBytes.of[static_cast<unsigned char>(c)] & kStartsWord; }
bool IsWordChar(char c) { return kWordBytes.of[static_cast<unsigned char>(c)] & kInWord; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

enum class TokenKind {
    kWord,        // keyword or name
    kQuotedName,  // "..", [..], `..`
    kText,        // '..', or in the Jet dialect ".."
    kDate,        // #..#, in the Jet dialect
    kInteger,     // decimal digits
    kReal,        // digits with a fraction or an exponent
    kOther,       // hexadecimal number, blob, or one character of punctuation
};

// The words that lifting heeds; every other word is kName.
enum class Word : unsigned char {
    kName,
    kSelect,
    kFrom,
    kWhere,
    kHaving,
    kOn,
    kJoin,
    kUnion,
    kIntersect,
    kExcept,
    kGroup,
    kOrder,
    kLimit,
    kOffset,
    kWindow,
    kValues,
    kWith,
    kLike,
    kGlob,
    kRegexp,
    kMatch,
    kEscape,
    kCollate,
    kAs,
    kAnd,
    kOr,
    kNot,
    kBetween,
    kWhen,
    kThen,
    kElse,
    kCase,
    kIs,
    kLikelihood,
    kLikely,
    kUnlikely,
    kDatePart,
};

struct Spelling {
    std::string_view text;  // lower case
    Word word;
};

const Spelling kSpellings[] = {
    {"select", Word::kSelect},
    {"from", Word::kFrom},
    {"where", Word::kWhere},
    {"having", Word::kHaving},
    {"on", Word::kOn},
    {"join", Word::kJoin},
    {"union", Word::kUnion},
    {"intersect", Word::kIntersect},
    {"except", Word::kExcept},
    {"group", Word::kGroup},
    {"order", Word::kOrder},
    {"limit", Word::kLimit},
    {"offset", Word::kOffset},
    {"window", Word::kWindow},
    {"values", Word::kValues},
    {"with", Word::kWith},
    {"like", Word::kLike},
    {"glob", Word::kGlob},
    {"regexp", Word::kRegexp},
    {"match", Word::kMatch},
    {"escape", Word::kEscape},
    {"collate", Word::kCollate},
    {"as", Word::kAs},
    {"and", Word::kAnd},
    {"or", Word::kOr},
    {"not", Word::kNot},
    {"between", Word::kBetween},
    {"when", Word::kWhen},
    {"then", Word::kThen},
    {"else", Word::kElse},
    {"case", Word::kCase},
    {"is", Word::kIs},
    {"likelihood", Word::kLikelihood},
    {"likely", Word::kLikely},
    {"unlikely", Word::kUnlikely},
    {jetsql::kDatePartFunction, Word::kDatePart},
    {"datepart", Word::kDatePart},
};

constexpr std::size_t kLongestSpelling = 16;

// kSpellings by length, so that a word is compared only with those of its own.
// kSpellings by length, and the first letters of each length's as bits.
struct SpellingsByLength {
    std::vector<Spelling> of[kLongestSpelling + 1];
    std::uint32_t firstLetters[kLongestSpelling + 1] = {};
    SpellingsByLength() {
        for (const Spelling& spelling : kSpellings) {
            of[spelling.text.size()].push_back(spelling);
            firstLetters[spelling.text.size()] |= 1u << (spelling.text[0] - 'a');
        }
    }
};
const SpellingsByLength kByLength;

// The word sql spells from begin to end, ASCII case ignored. Most words of a
// text are names, longer than any keyword or starting with another letter:
// both are told before any comparison of the whole word.
Word WordOf(const std::string& sql, std::size_t begin, std::size_t end) {
    const std::size_t length = end - begin;
    if (length < 2 || length > kLongestSpelling) return Word::kName;
    const char first = static_cast<char>(sql[begin] | 0x20);  // a letter in lower case
    if (first < 'a' || first > 'z' ||
        (kByLength.firstLetters[length] & (1u << (first - 'a'))) == 0) {
        return Word::kName;
    }
    char lower[kLongestSpelling];
    for (std::size_t i = 0; i < length; ++i) {
        const char c = sql[begin + i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view word(lower, length);
    for (const Spelling& spelling : kByLength.of[length]) {
        if (spelling.text[0] == lower[0] && spelling.text == word) return spelling.word;
    }
    return Word::kName;
}

struct Token {
    TokenKind kind;
    Word word;  // for kWord
    std::size_t begin;
    std::size_t end;
};

// The tokens of sql, blanks and comments left out; false for what SQLite's
// tokenizer would take for a parameter, a statement's end, or refuse. The
// Jet dialect has no comments ("--" is two minus signs), reads ".." as a
// text and #..# as a date; what the translation copies as it is, the two
// dialects read alike.
bool Tokenize(const std::string& sql, SqlDialect dialect, std::vector<Token>* tokens) {
    const bool jet = dialect == SqlDialect::kJet;
    const std::size_t n = sql.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        const std::size_t begin = i;
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (!jet && c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            continue;
        }
        if (!jet && c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            for (i = begin + 1;; ++i) {
                if (i >= n) return false;
                if (sql[i] != c) continue;
                if (i + 1 < n && sql[i + 1] == c) {
                    ++i;
                    continue;
                }
                break;
            }
            ++i;
            const bool text = c == '\'' || (jet && c == '"');
            tokens->push_back(
                {text ? TokenKind::kText : TokenKind::kQuotedName, Word::kName, begin, i});
            continue;
        }
        if (jet && c == '#') {
            const std::size_t close = sql.find('#', i + 1);
            if (close == std::string::npos) return false;
            i = close + 1;
            tokens->push_back({TokenKind::kDate, Word::kName, begin, i});
            continue;
        }
        if (c == '[') {
            const std::size_t close = sql.find(']', i + 1);
            if (close == std::string::npos) return false;
            i = close + 1;
            tokens->push_back({TokenKind::kQuotedName, Word::kName, begin, i});
            continue;
        }
        if ((c == 'x' || c == 'X') && i + 1 < n && sql[i + 1] == '\'') {
            const std::size_t close = sql.find('\'', i + 2);
            if (close == std::string::npos) return false;
            i = close + 1;
            tokens->push_back({TokenKind::kOther, Word::kName, begin, i});
            continue;
        }
        if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(sql[i + 1]))) {
            TokenKind kind = TokenKind::kInteger;
            if (c == '0' && i + 2 < n && (sql[i + 1] == 'x' || sql[i + 1] == 'X') &&
                IsHexDigit(sql[i + 2])) {
                for (i += 2; i < n && IsHexDigit(sql[i]);) ++i;
                kind = TokenKind::kOther;
            } else {
                while (i < n && IsDigit(sql[i])) ++i;
                if (i < n && sql[i] == '.') {
                    ++i;
                    while (i < n && IsDigit(sql[i])) ++i;
                    kind = TokenKind::kReal;
                }
                if (i < n && (sql[i] == 'e' || sql[i] == 'E') &&
                    ((i + 1 < n && IsDigit(sql[i + 1])) ||
                     (i + 2 < n && (sql[i + 1] == '+' || sql[i + 1] == '-') &&
                      IsDigit(sql[i + 2])))) {
                    i += 2;
                    while (i < n && IsDigit(sql[i])) ++i;
                    kind = TokenKind::kReal;
                }
            }
            // A number run into a word is no token of SQLite's.
            if (i < n && IsWordChar(sql[i])) return false;
            tokens->push_back({kind, Word::kName, begin, i});
            continue;
        }
        if (IsWordStart(c)) {
            while (i < n && IsWordChar(sql[i])) ++i;
            tokens->push_back({TokenKind::kWord, WordOf(sql, begin, i), begin, i});
            continue;
        }
        // Parameters of the caller's own (their values are not ours to
        // number), a statement's end or a NUL (SQLite's text would end there).
        if (c == '?' || c == ':' || c == '@' || c == '$' || c == '#' || c == ';' || c == '\0') {
            return false;
        }
        ++i;
        tokens->push_back({TokenKind::kOther, Word::kName, begin, i});
    }
    return true;
}

// The clause a parenthesis level is in, as far as lifting cares.
enum class Clause {
    kStart,       // before SELECT, or after UNION, INTERSECT, EXCEPT
    kSelectList,  // SELECT ... up to FROM
    kFrom,
    kOn,
    kWhere,
    kHaving,
    kExpression,  // a parenthesis inside an expression: as the level around it
    kOther,       // GROUP BY, ORDER BY, LIMIT, OFFSET, WINDOW, VALUES, WITH, ...
};

struct Level {
    Clause clause;
    // Whether every level around this one is in a condition.
    bool inCondition;
    // The first candidate found inside this level.
    std::size_t firstCandidate;
};

bool Liftable(const Level& level) {
    return level.inCondition &&
           (level.clause == Clause::kWhere || level.clause == Clause::kOn ||
            level.clause == Clause::kHaving || level.clause == Clause::kExpression);
}

struct Candidate {
    std::size_t begin;  // the minus sign of a negative number
    std::size_t end;
    std::size_t token;
    bool negative;
};

class Lifter {
  public:
    Lifter(const std::string& sql, const std::vector<Token>& tokens) : sql_(sql), tokens_(tokens) {}

    bool Is(std::size_t i, Word word) const {
        return i < tokens_.size() && tokens_[i].kind == TokenKind::kWord && tokens_[i].word == word;
    }
    bool IsChar(std::size_t i, char c) const {
        return i < tokens_.size() && tokens_[i].kind == TokenKind::kOther &&
               tokens_[i].end == tokens_[i].begin + 1 && sql_[tokens_[i].begin] == c;
    }
    std::string_view Text(std::size_t i) const {
        return std::string_view(sql_).substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin);
    }

    // The candidates, in the order of the text; false when the text's
    // parentheses do not balance.
    bool Find(std::vector<Candidate>* found) const {
        std::vector<Level> levels{{Clause::kStart, true, 0}};
        // The next operand is a pattern, an escape, a collation or a name.
        bool operandKept = false;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const Token& token = tokens_[i];
            Level& level = levels.back();
            const bool kept = operandKept;
            operandKept = false;
            switch (token.kind) {
                case TokenKind::kWord:
                    operandKept = Keyword(token.word, &level);
                    break;
                case TokenKind::kText:
                case TokenKind::kDate:
                case TokenKind::kInteger:
                case TokenKind::kReal:
                    if (!kept && Liftable(level) && !Is(i + 1, Word::kCollate) &&
                        found->size() < kMostLifted) {
                        Literal(i, found);
                    }
                    break;
                case TokenKind::kQuotedName:
                    break;
                case TokenKind::kOther:
                    if (IsChar(i, '(')) {
                        levels.push_back({Clause::kExpression,
                                          Liftable(level) && !kept && !BlockedCall(i),
                                          found->size()});
                    } else if (IsChar(i, ')')) {
                        if (levels.size() == 1) return false;
                        // The group is an operand of COLLATE: keep what it holds.
                        if (Is(i + 1, Word::kCollate)) {
                            found->resize(levels.back().firstCandidate);
                        }
                        levels.pop_back();
                    } else if (IsChar(i, ',') && level.clause == Clause::kOn) {
                        level.clause = Clause::kFrom;
                    }
                    break;
            }
        }
        return levels.size() == 1;
    }

  private:
    // Moves level on to the clause a keyword starts; true when the operand
    // after it must stay in the text.
    static bool Keyword(Word word, Level* level) {
        switch (word) {
            case Word::kLike:
            case Word::kGlob:
            case Word::kRegexp:
            case Word::kMatch:
            case Word::kEscape:
            case Word::kCollate:
            case Word::kAs:
                return true;
            case Word::kSelect:
                level->clause = Clause::kSelectList;
                break;
            case Word::kFrom:
                level->clause = Clause::kFrom;
                break;
            case Word::kWhere:
                level->clause = Clause::kWhere;
                break;
            case Word::kHaving:
                level->clause = Clause::kHaving;
                break;
            case Word::kOn:
                level->clause = level->clause == Clause::kFrom || level->clause == Clause::kOn
                                    ? Clause::kOn
                                    : Clause::kOther;
                break;
            case Word::kJoin:
                if (level->clause == Clause::kOn) level->clause = Clause::kFrom;
                break;
            case Word::kUnion:
            case Word::kIntersect:
            case Word::kExcept:
                level->clause = Clause::kStart;
                break;
            case Word::kGroup:
            case Word::kOrder:
            case Word::kLimit:
            case Word::kOffset:
            case Word::kWindow:
            case Word::kValues:
            case Word::kWith:
                level->clause = Clause::kOther;
                break;
            default:
                break;
        }
        return false;
    }

    // Whether the parenthesis at open starts the arguments of a function
    // whose literal arguments must stay literals.
    bool BlockedCall(std::size_t open) const {
        if (open == 0) return false;
        const Token& name = tokens_[open - 1];
        if (name.kind == TokenKind::kQuotedName) return true;
        if (name.kind != TokenKind::kWord) return false;
        switch (name.word) {
            case Word::kLike:
            case Word::kGlob:
            case Word::kRegexp:
            case Word::kMatch:
            case Word::kLikelihood:
            case Word::kLikely:
            case Word::kUnlikely:
            case Word::kDatePart:
                return true;
            default:
                return false;
        }
    }

    // Whether the minus sign at token minus is unary.
    bool UnaryMinusAt(std::size_t minus) const {
        if (minus == 0) return true;
        const Token& token = tokens_[minus - 1];
        if (token.kind == TokenKind::kOther) {
            // After an operator, "(" or ","; not after ")", a blob or a
            // hexadecimal number.
            return token.end == token.begin + 1 && sql_[token.begin] != ')';
        }
        if (token.kind != TokenKind::kWord) return false;
        switch (token.word) {
            case Word::kWhere:
            case Word::kOn:
            case Word::kHaving:
            case Word::kAnd:
            case Word::kOr:
            case Word::kNot:
            case Word::kBetween:
            case Word::kWhen:
            case Word::kThen:
            case Word::kElse:
            case Word::kCase:
            case Word::kIs:
                return true;
            default:
                return false;
        }
    }

    void Literal(std::size_t i, std::vector<Candidate>* found) const {
        const Token& token = tokens_[i];
        Candidate candidate{token.begin, token.end, i, false};
        const bool number = token.kind == TokenKind::kInteger || token.kind == TokenKind::kReal;
        if (number && i > 0 && IsChar(i - 1, '-')) {
            if (UnaryMinusAt(i - 1)) {
                candidate.negative = true;
                candidate.begin = tokens_[i - 1].begin;
            } else if (token.kind == TokenKind::kReal && IsZero(i)) {
                // Were the minus unary after all, 0 - ?1 would lose the sign of -0.0.
                return;
            }
        }
        if (token.kind == TokenKind::kInteger && !FitsInt64(i)) return;
        // SQLite negates a real written as the lone operand of a minus, in
        // parentheses too, as it reads it: -(0.0) is -0.0, while a parameter
        // there is subtracted from 0.
        if (token.kind == TokenKind::kReal && !candidate.negative && IsZero(i) &&
            InNegatedGroup(i)) {
            return;
        }
        // SQLite's parser drops the other side of an AND whose operand is
        // the integer 0, and of an OR whose operand is another integer: a
        // failure that side would meet is then never met, as it is when
        // the value is bound. Any integer operand of AND or OR stays.
        if (token.kind == TokenKind::kInteger &&
            IsTruthOperand(candidate.negative ? i - 1 : i, i)) {
            return;
        }
        found->push_back(candidate);
    }

    bool InNegatedGroup(std::size_t i) const {
        std::size_t j = i;
        while (j > 0 && IsChar(j - 1, '(')) --j;
        return j < i && j > 0 && IsChar(j - 1, '-');
    }

    // Whether the parenthesis at open groups an expression, rather than
    // opening the arguments of a function or the list of IN.
    bool IsGroupOpen(std::size_t open) const {
        if (!IsChar(open, '(')) return false;
        if (open == 0) return true;
        const Token& before = tokens_[open - 1];
        return before.kind != TokenKind::kQuotedName &&
               !(before.kind == TokenKind::kWord && before.word == Word::kName);
    }

    bool IsAndOr(std::size_t i) const { return Is(i, Word::kAnd) || Is(i, Word::kOr); }

    // Whether the literal from token first to token last may be a whole
    // operand of AND or OR: taken with its signs and the parentheses around
    // it alone, AND or OR on one side, and on the other no operator that
    // would take it as its own operand.
    bool IsTruthOperand(std::size_t first, std::size_t last) const {
        std::size_t begin = first;
        std::size_t end = last + 1;
        for (;;) {
            while (begin > 0 && (IsChar(begin - 1, '-') || IsChar(begin - 1, '+'))) --begin;
            if (begin == 0 || !IsGroupOpen(begin - 1) || !IsChar(end, ')')) break;
            --begin;
            ++end;
        }
        return (begin > 0 && IsAndOr(begin - 1) && EndsOperand(end)) ||
               (IsAndOr(end) && StartsOperand(begin));
    }

    // Whether an expression starts right after the token before i.
    bool StartsOperand(std::size_t i) const {
        if (i == 0 || IsGroupOpen(i - 1) || IsChar(i - 1, ',')) return true;
        const Token& token = tokens_[i - 1];
        if (token.kind != TokenKind::kWord) return false;
        switch (token.word) {
            case Word::kAnd:
            case Word::kOr:
            case Word::kWhere:
            case Word::kOn:
            case Word::kHaving:
            case Word::kWhen:
            case Word::kThen:
            case Word::kElse:
            case Word::kCase:
                return true;
            default:
                return false;
        }
    }

    // Whether the token at i, after an operand, takes it as its own operand
    // in no tighter expression: anything but an operator, IS, IN, NOT,
    // BETWEEN, a pattern match, ESCAPE, COLLATE, ISNULL or NOTNULL.
    bool EndsOperand(std::size_t i) const {
        if (i >= tokens_.size() || IsChar(i, ')') || IsChar(i, ',')) return true;
        const Token& token = tokens_[i];
        if (token.kind == TokenKind::kOther) return false;
        if (token.kind != TokenKind::kWord) return true;
        switch (token.word) {
            case Word::kIs:
            case Word::kNot:
            case Word::kBetween:
            case Word::kLike:
            case Word::kGlob:
            case Word::kRegexp:
            case Word::kMatch:
            case Word::kEscape:
            case Word::kCollate:
                return false;
            case Word::kName: {
                const std::string_view name = Text(i);
                return !EqualsLower(name, "in") && !EqualsLower(name, "isnull") &&
                       !EqualsLower(name, "notnull");
            }
            default:
                return true;
        }
    }

    static bool EqualsLower(std::string_view text, std::string_view lower) {
        if (text.size() != lower.size()) return false;
        for (std::size_t k = 0; k < text.size(); ++k) {
            const char c = text[k];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[k]) {
                return false;
            }
        }
        return true;
    }

    bool IsZero(std::size_t i) const {
        for (char c : Text(i)) {
            if (c == 'e' || c == 'E') break;
            if (c != '0' && c != '.') return false;
        }
        return true;
    }

    bool FitsInt64(std::size_t i) const {
        std::string_view digits = Text(i);
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        constexpr std::string_view kMost = "9223372036854775807";
        return digits.size() < kMost.size() || (digits.size() == kMost.size() && digits <= kMost);
    }

    const std::string& sql_;
    const std::vector<Token>& tokens_;
};

std::int64_t IntegerOf(std::string_view digits) {
    std::int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// The text a literal in quotes stands for: a doubled quote is one.
std::string TextOf(std::string_view quoted) {
    const char quote = quoted.front();
    std::string text;
    text.reserve(quoted.size() - 2);
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        text += quoted[i];
        if (quoted[i] == quote) ++i;  // the second of a doubled quote
    }
    return text;
}

// The text a Jet date literal stands for: what the translation writes in
// its place, in quotes that hold no quote. False for a literal it refuses.
bool DateOf(std::string_view literal, std::string* text) {
    try {
        const std::string translated = jetsql::TranslateToSqlite(std::string(literal));
        if (translated.size() < 2 || translated.front() != '\'' || translated.back() != '\'' ||
            translated.find('\'', 1) != translated.size() - 1) {
            return false;
        }
        *text = translated.substr(1, translated.size() - 2);
        return true;
    } catch (const com::_com_error&) {
        return false;
    }
}

}  // namespace

bool LiftLiterals(const std::string& sql, SqlDialect dialect, LiftedText* out) {
    // Only a query; anything else runs as it stands, and is not read further.
    std::size_t first = 0;
    while (first < sql.size() && IsBlank(sql[first])) ++first;
    std::size_t firstEnd = first;
    while (firstEnd < sql.size() && IsWordChar(sql[firstEnd])) ++firstEnd;
    if (WordOf(sql, first, firstEnd) != Word::kSelect) return false;
    // SQLite reads a text only up to its first NUL, wherever it lies: one
    // inside a quoted literal, lifted, would be bound with what follows it.
    if (sql.find('\0') != std::string::npos) return false;
    std::vector<Token> tokens;
    tokens.reserve(sql.size() / 4 + 8);
    if (!Tokenize(sql, dialect, &tokens) || tokens.empty()) return false;
    const Lifter lifter(sql, tokens);
    std::vector<Candidate> candidates;
    if (!lifter.Find(&candidates) || candidates.empty()) return false;

    out->shape.clear();
    out->shape.reserve(sql.size());
    out->values.clear();
    out->values.reserve(candidates.size());
    std::size_t copied = 0;
    char number[24] = {'?'};
    for (const Candidate& candidate : candidates) {
        out->shape.append(sql, copied, candidate.begin - copied);
        const char* end =
            std::to_chars(number + 1, number + sizeof number, out->values.size() + 1).ptr;
        out->shape.append(number, static_cast<std::size_t>(end - number));
        // A digit or word right after the literal must not run into the
        // placeholder's number ("'a'5" would become "?15").
        if (candidate.end < sql.size() &&
            (IsWordChar(sql[candidate.end]) || sql[candidate.end] == '.')) {
            out->shape += ' ';
        }
        copied = candidate.end;

        const Token& token = tokens[candidate.token];
        const std::string_view text =
            std::string_view(sql).substr(token.begin, token.end - token.begin);
        LiftedValue value;
        switch (token.kind) {
            case TokenKind::kInteger:
                value.kind = LiftedValue::Kind::kInteger;
                value.integer = IntegerOf(text);
                if (candidate.negative) value.integer = -value.integer;
                break;
            case TokenKind::kReal:
                value.kind = LiftedValue::Kind::kReal;
                value.text = std::string(text);
                value.negative = candidate.negative;
                break;
            case TokenKind::kDate:
                value.kind = LiftedValue::Kind::kText;
                if (!DateOf(text, &value.text)) return false;
                break;
            default:
                value.kind = LiftedValue::Kind::kText;
                value.text = TextOf(text);
                break;
        }
        out->values.push_back(std::move(value));
    }
    out->shape.append(sql, copied, std::string::npos);
    return true;
}

}  // namespace ado::sqlite
