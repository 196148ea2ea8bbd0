// The message chain: severity by the newest message, pushes with and
// without formatting, deep copies (also onto themselves), and the exact
// bytes that printing a chain writes.
#include <gtest/gtest.h>

#include <Kw/messages>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Printing empties the chain, so a caller that needs the messages again must take them beforehand.
// The error flag is passed on only when a place for it is given.
std::string printed(KwMessageChain* chain, bool* hadError = nullptr)
{
    std::ostringstream out;
    bool error = KwPrintMessages(chain, out);
    if (hadError)
        *hadError = error;
    return out.str();
}

// Kind and text of a message and of every older one, newest first.
std::string texts(const KwMessage* newest)
{
    std::string all;
    // Follows the older() links down to the null that ends the chain. An error "a" with a warning
    // "b" pushed on it reads "W:b;E:a;".
    for (const KwMessage* m = newest; m; m = m->older())
        all += std::string(m->isWarning() ? "W:" : "E:") + m->text().cStr() + ";";
    return all;
}

std::string texts(const KwMessageChain& chain)
{
    return texts(chain.newest());
}

TEST(KwMessageChain, TheNewestMessageDecidesTheSeverity)
{
    KwMessageChain chain;
    EXPECT_FALSE(chain.hasMessages());
    EXPECT_FALSE(chain.hasError());
    EXPECT_FALSE(chain.isWarning());
    EXPECT_EQ(chain.newest(), nullptr);

    chain.addError("detail");
    EXPECT_TRUE(chain.hasError());
    chain.addWarning("summary");
    // The error "detail" is still in the chain, but the warning pushed on it decides, so the chain
    // as a whole stops counting as an error.
    EXPECT_FALSE(chain.hasError());
    EXPECT_TRUE(chain.isWarning());
    chain.addErrorf("failed %d times", 3);
    EXPECT_TRUE(chain.hasError());
    // The kind is looked up from the message, not stored at the push: turning the newest error
    // into a warning changes the answer of the chain.
    chain.newest()->setWarning();
    EXPECT_FALSE(chain.hasError());
    EXPECT_TRUE(chain.isWarning());
    EXPECT_EQ(texts(chain), "W:failed 3 times;W:summary;E:detail;");

    chain.clear();
    EXPECT_FALSE(chain.hasMessages());
}

TEST(KwMessageChain, PushFunctions)
{
    KwMessageChain chain;
    KwAddError(&chain, "e%d", 1);
    KwAddWarning(&chain, "w%s", "2");
    // The Str forms take their text as it is, so a percent sign in it is not read as a conversion.
    KwAddErrorStr(&chain, "100% raw");
    KwAddWarningStr(&chain, "%s stays");
    chain.addWarningf("%c", 'x');
    EXPECT_EQ(texts(chain), "W:x;W:%s stays;E:100% raw;W:w2;E:e1;");
}

TEST(KwMessageChain, FormattedTextsAreCutTextsAreNot)
{
    const std::string longText(1500, 'm');
    KwMessageChain chain;
    // Text that goes through formatting ends after 1023 characters, by the free function and by
    // the method alike; the forms without formatting keep all 1500.
    KwAddError(&chain, "%s", longText.c_str());
    EXPECT_EQ(chain.newest()->text().length(), 1023);
    chain.addErrorf("%s", longText.c_str());
    EXPECT_EQ(chain.newest()->text().length(), 1023);
    KwAddErrorStr(&chain, longText.c_str());
    EXPECT_EQ(chain.newest()->text().length(), 1500);
    chain.addError(longText.c_str());
    EXPECT_EQ(chain.newest()->text().length(), 1500);
}

TEST(KwMessageChain, AppendAndPrependToTheNewest)
{
    KwMessageChain chain;
    // With no message to extend, the call does nothing; it does not create one.
    chain.appendToNewest("nothing to extend %d", 1);
    EXPECT_FALSE(chain.hasMessages());
    chain.addError("older");
    chain.addError("middle");
    // Added text is joined with a line end, after or before the text of the newest message;
    // "older" stays as it was.
    chain.appendToNewest("after %d", 2);
    chain.prependToNewest("before");
    EXPECT_EQ(texts(chain), "E:before\nmiddle\nafter 2;E:older;");
}

TEST(KwMessageChain, CopiesAreDeep)
{
    KwMessageChain chain;
    chain.addError("a");
    chain.addError("b");
    KwMessageChain copy(chain);
    // One change to the copy's newest message and one to the older message show that both were
    // duplicated, since a shared message would change in the original too.
    copy.newest()->setWarning();
    copy.newest()->older()->appendText("more");
    EXPECT_EQ(texts(chain), "E:b;E:a;");
    EXPECT_EQ(texts(copy), "W:b;E:a\nmore;");

    KwMessageChain assigned;
    assigned.addWarning("dropped");
    // Assignment replaces the previous content, so "dropped" must not be found below the copied
    // messages.
    assigned = chain;
    EXPECT_EQ(texts(assigned), "E:b;E:a;");
}

// Pushes `length` messages, oldest "m0", of alternating kinds, so that a
// copy that drops, repeats or reorders a middle message shows.
void pushAlternating(KwMessageChain& chain, int length)
{
    for (int i = 0; i < length; ++i) {
        std::string text = "m" + std::to_string(i);
        if (i % 2)
            chain.addWarning(text.c_str());
        else
            chain.addError(text.c_str());
    }
}

TEST(KwMessageChain, CopiesKeepEveryMessageOfLongChains)
{
    const struct {
        int length;
        const char* texts;
    } cases[] = {
        {3, "E:m2;W:m1;E:m0;"},
        {4, "W:m3;E:m2;W:m1;E:m0;"},
        {7, "E:m6;W:m5;E:m4;W:m3;E:m2;W:m1;E:m0;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        KwMessageChain chain;
        pushAlternating(chain, c.length);
        ASSERT_EQ(texts(chain), c.texts);

        KwMessageChain copy(chain);
        EXPECT_EQ(texts(copy), c.texts);

        // The target is once shorter and once longer than the source, for three messages 1 and 5.
        // A longer target shows messages left over, a shorter one messages that were not added.
        for (int targetLength : {1, c.length + 2}) {
            KwMessageChain assigned;
            pushAlternating(assigned, targetLength);
            assigned = chain;
            EXPECT_EQ(texts(assigned), c.texts) << "over a chain of " << targetLength;
        }

        // Copying a single message takes along the older ones below it. Assigning to the newest
        // message of another chain likewise replaces all that hung below it, and the source chain
        // stays whole.
        KwMessage messageCopy(*chain.newest());
        EXPECT_EQ(texts(&messageCopy), c.texts);

        KwMessageChain holder;
        pushAlternating(holder, 2);
        *holder.newest() = *chain.newest();
        EXPECT_EQ(texts(holder), c.texts);
        EXPECT_EQ(texts(chain), c.texts);
    }
}

TEST(KwMessageChain, AssigningToItselfKeepsTheMessages)
{
    KwMessageChain chain;
    chain.addError("a");
    chain.addWarning("b");
    KwMessageChain& same = chain;
    // Source and target are the same object, for the chain and then for a message. An assignment
    // that frees the old messages before it copies would lose "a".
    chain = same;
    EXPECT_EQ(texts(chain), "W:b;E:a;");

    KwMessage& newest = *chain.newest();
    const KwMessage& alias = newest;
    newest = alias;
    EXPECT_EQ(texts(chain), "W:b;E:a;");
}

TEST(KwMessageChain, AssigningAnOlderMessageToANewerOne)
{
    KwMessageChain chain;
    chain.addError("oldest");
    chain.addWarning("middle");
    chain.addError("newest");
    // This pointer remains usable after the assignment because the message object stays in place
    // and takes over the content of the next older one. The chain shrinks from three messages to
    // two.
    KwMessage* newest = chain.newest();
    *newest = *newest->older();  // the source is freed by the assignment
    EXPECT_EQ(texts(chain), "W:middle;E:oldest;");

    KwMessage copy(*chain.newest());
    EXPECT_TRUE(copy.isWarning());
    ASSERT_TRUE(copy.hasOlder());
    EXPECT_EQ(copy.older()->text(), "oldest");
    EXPECT_FALSE(copy.older()->hasOlder());

    // A message made without arguments is an error with a null text and nothing below it.
    KwMessage empty;
    EXPECT_TRUE(empty.isError());
    EXPECT_TRUE(empty.text().isNull());
    EXPECT_FALSE(empty.hasOlder());
}

// Fifteen nine-letter words: 149 characters, wrapped after the 7th and 14th.
std::string fifteenWords()
{
    std::string text = "abcdefghi";
    for (int i = 1; i < 15; ++i)
        text += " abcdefghi";
    return text;
}

// Seven words and six spaces make 69 characters; with an eighth word the line would have 79.
const std::string kSevenWords =
    "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";

TEST(KwMessageChain, PrintedLayout)
{
    const std::string longWord(75, 'x');
    struct Message {
        bool isWarning;
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<Message> pushed;  // oldest first
        std::string bytes;
        bool hadError;
    } cases[] = {
        {"error over detail", {{false, "A"}, {false, "B"}},
         "\n\n"
         "ERROR: B\n"
         "       A\n"
         "\n",
         true},
        {"warning over error", {{false, "E"}, {true, "W"}},
         "\n\n"
         "WARNING: W\n"
         "         E\n"
         "\n",
         false},
        {"long text wraps", {{false, fifteenWords()}},
         "\n\n"
         "ERROR: " + kSevenWords + "\n"
         "       " + kSevenWords + "\n"
         "       abcdefghi\n"
         "\n",
         true},
        {"older text wraps under a warning", {{false, fifteenWords()}, {true, "W"}},
         "\n\n"
         "WARNING: W\n"
         "         " + kSevenWords + "\n"
         "         " + kSevenWords + "\n"
         "         abcdefghi\n"
         "\n",
         false},
        {"a long word stays whole", {{false, longWord}},
         "\n\nERROR: " + longWord + "\n\n", true},
        {"embedded line end", {{false, "first\nsecond"}},
         "\n\n"
         "ERROR: first\n"
         "       second\n"
         "\n",
         true},
        {"trailing line end", {{true, "text\n"}},
         "\n\n"
         "WARNING: text\n"
         "         \n"
         "\n",
         false},
        // Tabs count to the next multiple of 8: nine "w\t" reach column 72.
        {"tabs", {{false, "w\tw\tw\tw\tw\tw\tw\tw\tw\tw"}},
         "\n\n"
         "ERROR: w\tw\tw\tw\tw\tw\tw\tw\tw\n"
         "       w\n"
         "\n",
         true},
    };
    for (const Case& c : cases) {
        KwMessageChain chain;
        for (const Message& m : c.pushed) {
            if (m.isWarning)
                chain.addWarning(m.text.c_str());
            else
                chain.addError(m.text.c_str());
        }
        // The string form is taken before printing, because printing empties the chain; both must
        // give the same bytes.
        std::string asText = KwMessagesToStr(chain.newest()).cStr();
        // Starts as the opposite of the expected value, so a result that is not written fails the
        // check.
        bool hadError = !c.hadError;
        EXPECT_EQ(printed(&chain, &hadError), c.bytes) << c.name;
        EXPECT_EQ(hadError, c.hadError) << c.name;
        EXPECT_FALSE(chain.hasMessages()) << c.name;
        EXPECT_EQ(asText, c.bytes) << c.name;
    }
}

TEST(KwMessageChain, WrapModeOneWritesTextsUnchanged)
{
    KwMessageChain chain;
    chain.addError(fifteenWords().c_str());
    chain.addError("a\tb\nc");
    std::ostringstream out;
    // Mode 1 leaves the 149 characters on one line. A line end inside a text still starts an
    // indented line, and the tab stays a tab.
    KwWriteMessages(out, chain.newest(), 1);
    EXPECT_EQ(out.str(), "\n\nERROR: a\tb\n       c\n       " + fifteenWords() + "\n\n");

    std::ostringstream custom;
    KwWriteMessagesWithPrefix(custom, chain.newest(), "NOTE: ", 0);
    // The 21 characters are two line ends, ten for the first line and nine for the second, which
    // leaves out the older text. The second line is indented by seven, the width of "ERROR: ",
    // although "NOTE: " has six.
    EXPECT_EQ(custom.str().substr(0, 21), "\n\nNOTE: a\tb\n       c\n");
}

TEST(KwMessageChain, PrintingAnEmptyChainWritesNothing)
{
    KwMessageChain chain;
    bool hadError = true;
    EXPECT_EQ(printed(&chain, &hadError), "");
    EXPECT_FALSE(hadError);
}

TEST(KwMessageChain, FlushingTheGlobalChain)
{
    // The global chain belongs to the whole process, so whatever earlier code left in it must go
    // first.
    kwGlobalMessages.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(KwFlushGlobalMessagesWithError("summary %d", 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    KwAddGlobalWarning("only a %s", "warning");
    testing::internal::CaptureStderr();
    // The summary is added only on top of an error; a lone warning is printed without it and the
    // result is false. The flush also empties the chain, or this warning would turn up in the next
    // output.
    EXPECT_FALSE(KwFlushGlobalMessagesWithError("summary %d", 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nWARNING: only a warning\n\n");

    KwAddGlobalErrorStr("detail");
    KwAddGlobalError("cause %d", 3);
    testing::internal::CaptureStderr();
    // The newest message is an error, so "summary 4" is pushed on top and the older messages
    // follow from the newest to the oldest.
    EXPECT_TRUE(KwFlushGlobalMessagesWithError("summary %d", 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n\nERROR: summary 4\n       cause 3\n       detail\n\n");
    EXPECT_FALSE(kwGlobalMessages.hasMessages());

    KwAddGlobalWarningStr("w");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(KwFlushGlobalMessages());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nWARNING: w\n\n");

    KwMessageChain local;
    local.addError("x");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KwFlushMessages(&local));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nERROR: x\n\n");
}

}  // namespace
