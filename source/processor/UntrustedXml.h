#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    Reading XML and JUCE's base-64 text that come from outside: a state block
    from a host, a preset file from disk. JUCE's parser and decoder trust their
    input more than such data deserve (the parser recurses once per nesting
    level and expands DTD entities, the decoder allocates whatever byte count
    the text declares, and its text code assumes valid UTF-8), so everything
    is checked first and refused like a
    source that does not open when it is beyond what the instrument ever
    writes.
*/
struct UntrustedXml
{
    /** Larger than any state block or preset file the instrument writes. */
    static constexpr size_t maxTextBytes = (size_t) 512 * 1024 * 1024;

    /** Bounds the elements, and so the nesting, of a document: our trees need 42 '<'. */
    static constexpr int maxOpeningBrackets = 256;

    /** Bounds the attributes of a document: our trees need fewer than 100. */
    static constexpr int maxEqualsSigns = 4096;

    /**
        Bounds the text copying that escaped characters cost, summed over the
        attribute values: JUCE appends each one to the value it stands in by
        copying the value so far.
    */
    static constexpr juce::uint64 maxEscapeWork = (juce::uint64) 1 << 32;

    /** True when numBytes of text are valid UTF-8 that may be handed to JUCE's XML parser. */
    static bool isSafeToParse (const char* utf8, size_t numBytes) noexcept;

    /** The document element of text, or nullptr when the text is refused or does not parse. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** The document element of a file, or nullptr when it is refused, unreadable or does not parse. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** The tree of an element, or an invalid tree when one of its base-64 attributes is refused. */
    static juce::ValueTree toValueTree (const juce::XmlElement& element);

    /**
        Decodes JUCE's base-64 text form (the byte count, a dot, six bits per
        character) into block. False, leaving block unspecified, when the text
        has no dot, its count is not a plain decimal number or declares more
        bytes than its characters can hold.
    */
    static bool decodeBase64 (const juce::String& text, juce::MemoryBlock& block);
};
