/*
 * Parses the head of an HTTP/1.x request and reduces its Host header and target to values that
 * pass strict character checks before use in a redirect. ParseRequestHead splits the head into
 * lines, checks the method, target and version of the request line, and keeps at most one Host
 * value. RedirectHost and RedirectPath then check those two values and give an empty string or "/"
 * when one fails. HtmlEscape replaces the five characters that are special in HTML. The helpers in
 * the unnamed namespace are character tests and a line splitter working on string_views into the
 * caller's buffer.
 */
#include "SimHttp.h"

#include <vector>

namespace sim {

namespace {

// Token characters of the HTTP grammar: letters, digits and the listed symbols.
bool IsToken(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Printable ASCII without the space; any byte above 0x7E fails, whether char is signed or not.
bool IsVisible(char c) {
    return c > 0x20 && c < 0x7F;
}

// Only A to Z are folded, so header names compare without regard to case and without any locale.
bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Splits on \n and drops one trailing \r from each line, so CRLF and bare LF heads both work. The
// last piece is always kept, even if empty: "a\r\n" gives "a" and "", and an empty head gives one
// empty line.
std::vector<std::string_view> Lines(std::string_view head) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string_view::npos)
            end = head.size();
        std::string_view line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == head.size())
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace

bool ParseRequestHead(std::string_view head, TRequestHead& out) {
    // out is cleared first; Method, Target and Version are filled only after every line has
    // passed.
    out = {};
    std::vector<std::string_view> lines = Lines(head);
    if (lines.empty())
        return false;
    // Request line: method SP target SP HTTP/1.x
    std::string_view line = lines[0];
    // sp1 at 0 means an empty method and sp2 right after sp1 an empty target, e.g. "GET /
    // HTTP/1.1" gives sp1 3 and sp2 5. The version is everything after the second space, so a
    // third space fails the exact comparison.
    size_t sp1 = line.find(' ');
    if (sp1 == std::string_view::npos || sp1 == 0)
        return false;
    size_t sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || sp2 == sp1 + 1)
        return false;
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    for (char c : method)
        if (!IsToken(c))
            return false;
    for (char c : target)
        if (!IsVisible(c))
            return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;
    bool hostSeen = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view h = lines[i];
        // Blank lines, including the one that ends the head, are skipped and do not end the loop.
        if (h.empty())
            continue;
        size_t colon = h.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return false;
        std::string_view name = h.substr(0, colon);
        for (char c : name)
            if (!IsToken(c))
                return false;
        // Spaces and tabs around the value are removed, but the name must be all token characters,
        // so "Host :" with a space before the colon is refused.
        std::string_view value = TrimBlanks(h.substr(colon + 1));
        for (char c : value)
            if (c == '\r' || c == '\n' || c == '\0')
                return false;
        // Headers other than Host are only checked, not stored.
        if (SameTextAscii(name, "Host")) {
            if (hostSeen)
                return false; // two hosts: which one is meant is anyone's guess
            hostSeen = true;
            out.Host = std::string(value);
        }
    }
    out.Method = std::string(method);
    out.Target = std::string(target);
    out.Version = std::string(version);
    return true;
}

// Accepts "name", "name:port", "[v6]" or "[v6]:port" and returns the host without its port, e.g.
// "example.org:8080" gives "example.org"; any failure gives an empty string.
std::string RedirectHost(std::string_view host) {
    if (host.empty() || host.size() > 255)
        return {};
    std::string_view name = host;
    if (host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos)
            return {};
        name = host.substr(0, close + 1);
        // Inside the brackets only hex digits, colons and dots are allowed; name keeps both
        // brackets.
        for (char c : name.substr(1, name.size() - 2))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                  c == ':' || c == '.'))
                return {};
        // Refuses "[]", which has nothing between the brackets.
        if (name.size() < 3)
            return {};
        host.remove_prefix(close + 1);
    } else {
        size_t colon = host.find(':');
        name = host.substr(0, colon);
        // What is left is the ":port" tail, or nothing when there was no colon.
        host.remove_prefix(colon == std::string_view::npos ? host.size() : colon);
        if (name.empty())
            return {};
        for (char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.'))
                return {};
    }
    // What may follow: nothing, or ":" and a port number.
    if (!host.empty()) {
        // A port is one to five digits, since sizes 2 to 6 include the colon.
        if (host.front() != ':' || host.size() < 2 || host.size() > 6)
            return {};
        for (char c : host.substr(1))
            if (c < '0' || c > '9')
                return {};
    }
    return std::string(name);
}

std::string RedirectPath(std::string_view target) {
    // Only an absolute path with a single leading slash is kept; "//" would be read by a browser
    // as the start of a host, so that target, an empty or over-long one, or one with a
    // non-printable byte becomes "/".
    if (target.empty() || target.front() != '/' || target.size() > 2048 ||
        (target.size() > 1 && target[1] == '/'))
        return "/";
    for (char c : target)
        if (!IsVisible(c))
            return "/";
    return std::string(target);
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            // The apostrophe uses the numeric form &#39;.
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace sim
