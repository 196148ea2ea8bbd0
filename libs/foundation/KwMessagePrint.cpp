// The printed layout of a message chain: severity and indentation come from
// the newest message, every text is wrapped at 70 columns and its line
// breaks are indented to line up under the first line's text.
#include <Kw/messages>
#include <Kw/sstream>

#include <cstdarg>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const int kWrapWidth = 70;
const int kTabWidth = 8;

}  // namespace

void KwWriteMessageText(std::ostream& out, bool isWarning, const KwStr& text, int wrapMode)
{
    if (text.isNull())
        return;
    // Only mode 0 wraps. Wrapping comes before the indentation, so that the breaks it adds are
    // indented as well and the added blanks do not count towards the width.
    KwStr shown = wrapMode == 0 ? KwWordWrap(text, kWrapWidth, kTabWidth) : text;
    // Nine blanks match the length of "WARNING: ", seven that of "ERROR: ".
    shown.replaceAll("\n", isWarning ? "\n         " : "\n       ");
    out << shown;
}

// newest must not be null: its severity is read before anything is written.
void KwWriteMessagesWithPrefix(std::ostream& out, const KwMessage* newest, const char* prefix,
                               int wrapMode)
{
    bool isWarning = newest->isWarning();
    out << std::endl << std::endl;
    out << prefix;
    KwWriteMessageText(out, isWarning, newest->text(), wrapMode);
    out << std::endl;
    // Stands in for the prefix before each older message, so that all first lines start in the
    // same column.
    const std::string indent(strlen(prefix), ' ');
    for (const KwMessage* m = newest->older(); m; m = m->older()) {
        out << indent;
        KwWriteMessageText(out, isWarning, m->text(), wrapMode);
        out << std::endl;
    }
    out << std::endl;
    out.flush();
}

std::ostream& KwWriteMessages(std::ostream& out, const KwMessage* newest, int wrapMode)
{
    KwWriteMessagesWithPrefix(out, newest, newest->isWarning() ? "WARNING: " : "ERROR: ", wrapMode);
    return out;
}

bool KwPrintMessages(KwMessageChain* chain, std::ostream& out)
{
    if (!chain->hasMessages())
        return false;
    // Read before clear empties the chain. The result tells whether there was an error, not
    // whether anything was printed.
    bool hadError = chain->hasError();
    KwWriteMessages(out, chain->newest(), 0);
    chain->clear();
    return hadError;
}

bool KwFlushMessages(KwMessageChain* chain)
{
    return KwPrintMessages(chain, std::cerr);
}

bool KwFlushGlobalMessages()
{
    return KwFlushMessages(&kwGlobalMessages);
}

bool KwFlushGlobalMessagesWithError(const char* fmt, ...)
{
    // The closing text is added only when an error is waiting; as the newest message it then heads
    // the output. Warnings alone are printed without it.
    if (kwGlobalMessages.hasError()) {
        va_list args;
        va_start(args, fmt);
        kwGlobalMessages.addErrorv(fmt, args);
        va_end(args);
    }
    return KwFlushGlobalMessages();
}

// Leaves the messages in place, unlike KwPrintMessages, which clears the chain.
KwStr KwMessagesToStr(const KwMessage* newest)
{
    KwOSStream out;
    KwWriteMessages(out, newest, 0);
    return KwStr(out.text());
}
