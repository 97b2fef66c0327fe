/*
 * Converts between wide strings and UTF-8 so that invalid input bytes survive a round trip.
 * FromUtf8 maps each byte it cannot decode to 0xDC00 plus that byte, and ToUtf8 turns that range
 * back into the raw byte.
 */
#include "ui/logchannel/Utf8.h"

std::string ToUtf8(std::wstring_view strText) {
    std::string strOut;
    strOut.reserve(strText.size());
    for (wchar_t wch : strText) {
        auto c = static_cast<char32_t>(wch);
        // FromUtf8 puts failed bytes in this range, so 0xDCE9 becomes the byte 0xE9 again.
        if (c >= 0xDC80 && c <= 0xDCFF) { // an undecodable byte kept by FromUtf8
            strOut += static_cast<char>(c - 0xDC00);
            continue;
        }
        // Any other surrogate or out-of-range value has no UTF-8 form, so it is written as U+FFFD.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            strOut += static_cast<char>(c);
        } else if (c < 0x800) {
            strOut += static_cast<char>(0xC0 | (c >> 6));
            strOut += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            strOut += static_cast<char>(0xE0 | (c >> 12));
            strOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            strOut += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            strOut += static_cast<char>(0xF0 | (c >> 18));
            strOut += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            strOut += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            strOut += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return strOut;
}

std::wstring FromUtf8(std::string_view strText) {
    std::wstring strOut;
    strOut.reserve(strText.size());
    const auto* p = reinterpret_cast<const unsigned char*>(strText.data());
    const size_t n = strText.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        size_t nLen = b < 0x80             ? 1
                      : (b & 0xE0) == 0xC0 ? 2
                      : (b & 0xF0) == 0xE0 ? 3
                      : (b & 0xF8) == 0xF0 ? 4
                                           : 0;
        char32_t c = nLen == 1 ? b : nLen == 2 ? b & 0x1F : nLen == 3 ? b & 0x0F : b & 0x07;
        // A sequence cut off by the end of the text is invalid, so nothing is read past n.
        bool bValid = nLen != 0 && i + nLen <= n;
        for (size_t k = 1; bValid && k < nLen; ++k) {
            bValid = (p[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Reject overlong forms, surrogates and values beyond Unicode.
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin[nLen] is the smallest value that needs nLen bytes, so C0 80 decodes to 0, falls
        // below 0x80 and is rejected.
        if (bValid && (c < kMin[nLen] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF))
            bValid = false;
        if (!bValid) {
            strOut += static_cast<wchar_t>(0xDC00 + b);
            // Only the lead byte is consumed, so each following byte is examined again on its own.
            ++i;
            continue;
        }
        strOut += static_cast<wchar_t>(c);
        i += nLen;
    }
    return strOut;
}
