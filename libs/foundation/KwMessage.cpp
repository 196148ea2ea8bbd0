// Messages and chains: pushing, deep copies and release. Copies and
// releases walk the chain in a loop, so a long chain costs no deep recursion.
#include <Kw/messages>

#include <cstdio>

// Collects what the global helpers and the one-argument KwCheck functions report; the messages
// stay until the chain is flushed or cleared.
KwMessageChain kwGlobalMessages;

KwMessage::KwMessage() : _isWarning(false), _text(), _older(nullptr) {}

// Takes ownership of older, which the destructor deletes, so it must come from new and belong to
// no other message.
KwMessage::KwMessage(bool isWarning, const KwStr& text, KwMessage* older)
    : _isWarning(isWarning), _text(text), _older(older)
{
}

KwMessage::KwMessage(const KwMessage& other)
    : _isWarning(other._isWarning), _text(other._text), _older(nullptr)
{
    // Appending at the tail keeps the copies in the original order, newest first.
    KwMessage* tail = this;
    for (const KwMessage* m = other._older; m; m = m->_older) {
        tail->_older = new KwMessage(m->_isWarning, m->_text, nullptr);
        tail = tail->_older;
    }
}

KwMessage& KwMessage::operator=(const KwMessage& other)
{
    if (&other == this)
        return *this;
    // other may be one of this message's older ones: copy before freeing.
    KwMessage copy(other);
    _deleteOlder();
    _isWarning = copy._isWarning;
    _text = copy._text;
    _older = copy._older;
    // The chain now belongs to this message; without this line the destructor of copy would free
    // it on return.
    copy._older = nullptr;
    return *this;
}

KwMessage::~KwMessage()
{
    _deleteOlder();
}

void KwMessage::_deleteOlder()
{
    KwMessage* m = _older;
    _older = nullptr;
    while (m) {
        KwMessage* next = m->_older;
        // Cut off before the delete, or the destructor of m would free the rest of the chain and
        // leave next dangling.
        m->_older = nullptr;
        delete m;
        m = next;
    }
}

// The message stays a single entry with one more line, so the chain grows no longer.
void KwMessage::appendText(const KwStr& more)
{
    _text = _text + "\n" + more;
}

void KwMessage::prependText(const KwStr& more)
{
    _text = more + "\n" + _text;
}

KwMessageChain::KwMessageChain(const KwMessageChain& other)
    : _newest(other._newest ? new KwMessage(*other._newest) : nullptr)
{
}

KwMessageChain& KwMessageChain::operator=(const KwMessageChain& other)
{
    if (&other == this)
        return *this;
    // Copied before clear, so that an allocation that throws leaves this chain as it was.
    KwMessage* copy = other._newest ? new KwMessage(*other._newest) : nullptr;
    clear();
    _newest = copy;
    return *this;
}

KwMessageChain::~KwMessageChain()
{
    clear();
}

void KwMessageChain::clear()
{
    // Deleting the newest message frees the older ones too, through its destructor.
    delete _newest;
    _newest = nullptr;
}

void KwMessageChain::_push(bool isWarning, const KwStr& text)
{
    // The former newest becomes the older neighbour, so walking the chain runs from the latest
    // message to the first.
    _newest = new KwMessage(isWarning, text, _newest);
}

void KwMessageChain::addError(const KwStr& text)
{
    _push(false, text);
}

void KwMessageChain::addWarning(const KwStr& text)
{
    _push(true, text);
}

// Uses up args: the caller may only call va_end on it afterwards.
void KwMessageChain::addErrorv(const char* fmt, va_list args)
{
    _push(false, KwVFormat(fmt, args));
}

void KwMessageChain::addErrorf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    addErrorv(fmt, args);
    va_end(args);
}

void KwMessageChain::addWarningf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    _push(true, KwVFormat(fmt, args));
    va_end(args);
}

void KwMessageChain::appendToNewest(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    KwStr more = KwVFormat(fmt, args);
    va_end(args);
    // With an empty chain the formatted text is dropped; no new message is started.
    if (_newest)
        _newest->appendText(more);
}

void KwMessageChain::prependToNewest(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    KwStr more = KwVFormat(fmt, args);
    va_end(args);
    if (_newest)
        _newest->prependText(more);
}

// The result holds at most 1023 characters and the terminator; vsnprintf cuts off the rest.
KwStr KwVFormat(const char* fmt, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof text, fmt, args);
    return KwStr(text);
}

// chain is used without a test, so it must not be null.
void KwAddError(KwMessageChain* chain, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    chain->addError(KwVFormat(fmt, args));
    va_end(args);
}

void KwAddWarning(KwMessageChain* chain, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    chain->addWarning(KwVFormat(fmt, args));
    va_end(args);
}

void KwAddGlobalError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    kwGlobalMessages.addError(KwVFormat(fmt, args));
    va_end(args);
}

void KwAddGlobalWarning(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    kwGlobalMessages.addWarning(KwVFormat(fmt, args));
    va_end(args);
}

// Takes finished text: percent signs in it stay as they are, and the length limit of KwVFormat
// does not apply.
void KwAddErrorStr(KwMessageChain* chain, const KwStr& text)
{
    chain->addError(text);
}

void KwAddWarningStr(KwMessageChain* chain, const KwStr& text)
{
    chain->addWarning(text);
}

void KwAddGlobalErrorStr(const KwStr& text)
{
    kwGlobalMessages.addError(text);
}

void KwAddGlobalWarningStr(const KwStr& text)
{
    kwGlobalMessages.addWarning(text);
}
