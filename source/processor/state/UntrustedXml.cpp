#include "UntrustedXml.h"

#include "processor/UntrustedFile.h"

namespace
{
    bool startsWith (const char* text, size_t numBytes, const char* prefix) noexcept
    {
        const auto length = std::strlen (prefix);
        return numBytes >= length && std::memcmp (text, prefix, length) == 0;
    }

    /** The position just after the first endMarker at or after from; numBytes when there is none. */
    size_t skipPast (const char* text, size_t numBytes, size_t from, const char* endMarker) noexcept
    {
        for (auto i = from; i < numBytes; ++i)
            if (startsWith (text + i, numBytes - i, endMarker))
                return i + std::strlen (endMarker);

        return numBytes;
    }

    bool isDecimalDigit (char c) noexcept   { return c >= '0' && c <= '9'; }
    bool isHexDigit (char c) noexcept       { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) c) >= 0; }

    size_t countLeading (const char* text, size_t numBytes, bool (*isDigit) (char)) noexcept
    {
        size_t n = 0;

        while (n < numBytes && isDigit (text[n]))
            ++n;

        return n;
    }

    /**
        True for a reference that JUCE's parser reads up to its own ';' and no
        further: one of the five named ones, "&#" with 1 to 12 decimal digits or
        "&#x" with 1 to 8 hexadecimal digits. The parser takes any other '&' to
        the next ';' wherever that is, or past the character after it, so it
        could run on past the end of the value it stands in; and it reads past
        the end of the text when a hexadecimal reference is left open there.
    */
    bool isClosedReference (const char* text, size_t numBytes) noexcept
    {
        for (const auto* named : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
        {
            const auto length = std::strlen (named);

            if (numBytes >= length
                 && juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_ASCII (text),
                                                                     juce::CharPointer_ASCII (named), (int) length) == 0)
                return true;
        }

        if (numBytes < 3 || text[1] != '#')
            return false;

        const auto hex = text[2] == 'x' || text[2] == 'X';
        const auto first = hex ? (size_t) 3 : (size_t) 2;
        const auto digits = countLeading (text + first, numBytes - first, hex ? isHexDigit : isDecimalDigit);

        return digits >= 1 && digits <= (hex ? (size_t) 8 : (size_t) 12)
                && first + digits < numBytes && text[first + digits] == ';';
    }

    /**
        Walks the text as JUCE's parser does, far enough to know where each
        attribute value starts and ends, and adds up what the values cost the
        parser: it appends every escaped character to the value it stands in by
        copying the value so far, so a value costs its length times one more
        than its escapes. Each value is counted on its own, so that the long
        sample text costs its length once however many escaped characters the
        names around it hold.

        False when the sum is over budget, or when the text takes a turn that
        the instrument's own writing never takes and after which the parser's
        idea of where a value lies could differ from this walk's: a reference
        not closed where this walk expects, or a quote, '<' or '&' in a tag
        where no value starts.
    */
    bool valuesAreWithinEscapeBudget (const char* text, size_t numBytes, juce::uint64 budget) noexcept
    {
        enum class Place { content, tag, afterEquals };

        auto place = Place::content;
        juce::uint64 work = 0;

        for (size_t i = 0; i < numBytes;)
        {
            const auto c = text[i];

            switch (place)
            {
                case Place::content:
                    if (c == '&' && ! isClosedReference (text + i, numBytes - i))
                        return false;

                    if (c != '<')
                        ++i;
                    else if (startsWith (text + i, numBytes - i, "<!--"))
                        i = skipPast (text, numBytes, i + 4, "-->");
                    else if (startsWith (text + i, numBytes - i, "<![CDATA["))
                        i = skipPast (text, numBytes, i + 9, "]]>");
                    else if (startsWith (text + i, numBytes - i, "<?"))
                        i = skipPast (text, numBytes, i + 2, "?>");
                    else if (startsWith (text + i, numBytes - i, "</"))
                        i = skipPast (text, numBytes, i + 2, ">");
                    else
                        { place = Place::tag; ++i; }
                    break;

                case Place::tag:
                    if (c == '"' || c == '\'' || c == '<' || c == '&')
                        return false;

                    place = c == '>' ? Place::content : (c == '=' ? Place::afterEquals : Place::tag);
                    ++i;
                    break;

                case Place::afterEquals:
                {
                    if (juce::CharacterFunctions::isWhitespace (c))
                    {
                        ++i;
                        break;
                    }

                    if (c != '"' && c != '\'')
                        return false;

                    juce::uint64 escapes = 0;
                    auto end = i + 1;

                    for (; end < numBytes && text[end] != c; ++end)
                    {
                        if (text[end] == '&')
                        {
                            if (! isClosedReference (text + end, numBytes - end))
                                return false;

                            ++escapes;
                        }
                    }

                    work += (escapes + 1) * (juce::uint64) (end - i);

                    if (work > budget)
                        return false;

                    i = end + 1;
                    place = Place::tag;
                    break;
                }
            }
        }

        return true;
    }

    bool haveSafeBase64Attributes (const juce::XmlElement& element)
    {
        // JUCE's tree reader decodes attributes named "base64:..." itself.
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            if (element.getAttributeName (i).startsWith ("base64:"))
            {
                juce::MemoryBlock ignored;

                if (! UntrustedXml::decodeBase64 (element.getAttributeValue (i), ignored))
                    return false;
            }
        }

        for (const auto* child : element.getChildIterator())
            if (! haveSafeBase64Attributes (*child))
                return false;

        return true;
    }
}

bool UntrustedXml::isSafeToParse (const char* utf8, size_t numBytes) noexcept
{
    // JUCE's text code walks invalid UTF-8 inconsistently, which can make
    // the parser run without end.
    if (numBytes > maxTextBytes || ! juce::CharPointer_UTF8::isValidString (utf8, (int) numBytes))
        return false;

    static constexpr char doctype[] = "<!DOCTYPE";
    constexpr auto doctypeLength = sizeof (doctype) - 1;

    int openingBrackets = 0, equalsSigns = 0;

    for (size_t i = 0; i < numBytes; ++i)
    {
        switch (utf8[i])
        {
            case '<':
                // Every level of nesting takes at least one '<', so this also
                // bounds how deep the parser recurses. A DTD is refused
                // outright: its entities can expand without end. A processing
                // instruction anywhere but in the declaration at the start
                // can make the parser loop without end when text follows it.
                if (++openingBrackets > maxOpeningBrackets
                     || (numBytes - i >= doctypeLength && std::memcmp (utf8 + i, doctype, doctypeLength) == 0)
                     || (openingBrackets > 1 && i + 1 < numBytes && utf8[i + 1] == '?'))
                    return false;
                break;

            case '=':
                if (++equalsSigns > maxEqualsSigns)
                    return false;
                break;

            default:
                break;
        }
    }

    return valuesAreWithinEscapeBudget (utf8, numBytes, maxEscapeWork);
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();

    if (! isSafeToParse (utf8, text.getNumBytesAsUTF8()))
        return {};

    // Parsed from text, never from the file itself, so that the parser has
    // no way to open other files.
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parseFile (const juce::File& file)
{
    const auto content = UntrustedFile::readAll (file, (juce::int64) maxTextBytes);

    if (! content.has_value() || content->isEmpty())
        return {};

    const auto& bytes = *content;

    // Text marked as UTF-16 is converted by JUCE; anything else must be valid
    // UTF-8 before it becomes a string.
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto isUtf16 = bytes.getSize() >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));

    if (! isUtf16 && ! isSafeToParse (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return {};

    return parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

juce::ValueTree UntrustedXml::toValueTree (const juce::XmlElement& element)
{
    if (! haveSafeBase64Attributes (element))
        return {};

    return juce::ValueTree::fromXml (element);
}

bool UntrustedXml::decodeBase64 (const juce::String& text, juce::MemoryBlock& block)
{
    const auto dot = text.indexOfChar ('.');

    if (dot < 1 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto declaredBytes = (juce::uint64) text.substring (0, dot).getLargeIntValue();
    const auto characters = (juce::uint64) (text.length() - dot - 1);

    if (declaredBytes > maxTextBytes || declaredBytes * 8 > characters * 6)
        return false;

    return block.fromBase64Encoding (text);
}
