#include "UntrustedXml.h"

namespace
{
    /** False for a "&#x" reference that is not one to eight hex digits closed by ';'. */
    bool isClosedHexReference (const char* text, size_t numBytes) noexcept
    {
        if (numBytes < 3 || text[1] != '#' || (text[2] != 'x' && text[2] != 'X'))
            return true;

        for (size_t i = 3; i < numBytes && i <= 11; ++i)
        {
            if (text[i] == ';')
                return true;

            if (juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) text[i]) < 0)
                return false;
        }

        return false;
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

    juce::uint64 ampersands = 0;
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

            case '&':
                // The parser reads past the end of the text when a hexadecimal
                // character reference is not closed by ';' after at most eight digits.
                if (! isClosedHexReference (utf8 + i, numBytes - i))
                    return false;

                ++ampersands;
                break;

            default:
                break;
        }
    }

    return (ampersands + 1) * (juce::uint64) numBytes <= maxEscapeWork;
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
    const auto size = file.getSize();
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || size <= 0 || (juce::uint64) size > maxTextBytes || ! file.loadFileAsData (bytes))
        return {};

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
