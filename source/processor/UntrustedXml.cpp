#include "UntrustedXml.h"

namespace
{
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
    if (numBytes > maxTextBytes)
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
                // outright: its entities can expand without end.
                if (++openingBrackets > maxOpeningBrackets
                     || (numBytes - i >= doctypeLength && std::memcmp (utf8 + i, doctype, doctypeLength) == 0))
                    return false;
                break;

            case '=':
                if (++equalsSigns > maxEqualsSigns)
                    return false;
                break;

            case '&':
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

    if (! file.existsAsFile() || size <= 0 || (juce::uint64) size > maxTextBytes)
        return {};

    return parse (file.loadFileAsString());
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
