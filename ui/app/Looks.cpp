/*
 * Maps the nine look ids 210 to 218 onto a Qt widget style and a palette. g_looks supplies the
 * menu items, and ColorsOf picks the matching row of a colour table by id. PaletteOf expands a
 * row's six colours into a full QPalette, deriving its shades from the window colour. ApplyLook
 * then installs the style and the palette on the whole application. The colour table must stay in
 * the same order as g_looks, because ids map to rows by subtraction.
 */
#include "ui/app/Looks.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

// Ids run 210 to 218 in steps of one, which ColorsOf relies on; the & marks the menu mnemonic.
const _LOOK g_looks[9] = {
    {210, "Windows &2000"},
    {211, "Office &XP"},
    {212, "&Windows XP"},
    {213, "Office 200&3"},
    {214, "Visual Studio.NET 200&5"},
    {215, "&Blue Style"},
    {216, "B&lack Style"},
    {217, "&Silver Style"},
    {218, "&Aqua Style"},
};

namespace {

// One row per look: the Qt style name and the base colours that PaletteOf expands.
struct _LOOKCOLORS {
    const char* pszStyle;
    QRgb window;    // frames, bars, buttons
    QRgb base;      // text and grid backgrounds
    QRgb alternate; // header rows
    QRgb text;
    QRgb highlight;
    QRgb highlightText;
};

// The id must lie in 210 to 218, because it indexes the table as nLookId - 210; for example, 213
// selects the fourth row.
const _LOOKCOLORS& ColorsOf(UINT nLookId) {
    static const _LOOKCOLORS looks[9] = {
        {"Windows", 0xd4d0c8, 0xffffff, 0xece9e2, 0x000000, 0x0a246a, 0xffffff}, // 2000
        {"Fusion", 0xf7f6f3, 0xffffff, 0xefeeea, 0x000000, 0xb6bdd2, 0x000000},  // Office XP
        {"Fusion", 0xece9d8, 0xffffff, 0xf4f3ea, 0x000000, 0x316ac5, 0xffffff},  // Windows XP
        {"Fusion", 0xd6e4f6, 0xffffff, 0xeaf1fb, 0x000000, 0xffc973, 0x000000},  // Office 2003
        {"Fusion", 0xeeede5, 0xffffff, 0xf7f6f1, 0x000000, 0x3d6fb4, 0xffffff},  // VS 2005
        {"Fusion", 0xd5e4f2, 0xffffff, 0xe8f1fb, 0x15428b, 0xffe08f, 0x000000},  // 2007 blue
        {"Fusion", 0x3a3d41, 0x26282b, 0x303236, 0xe6e6e6, 0x4d7fc4, 0xffffff},  // 2007 black
        {"Fusion", 0xe5e8ed, 0xffffff, 0xf1f3f6, 0x202020, 0xb9c9df, 0x000000},  // 2007 silver
        {"Fusion", 0xd9e7ee, 0xffffff, 0xebf3f7, 0x10303f, 0x8cc4e0, 0x000000},  // 2007 aqua
    };
    return looks[nLookId - 210];
}

QPalette PaletteOf(const _LOOKCOLORS& c) {
    const QColor window(c.window), base(c.base), text(c.text);
    // A window colour with lightness under 128 switches the derived shades, tooltip colour and
    // link colour to their dark variants.
    const bool bDark = window.lightness() < 128;
    // QPalette(window) generates every role from this button colour; the roles set below override
    // those values and the others keep them.
    QPalette pal(window);
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::Button, window);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::AlternateBase, QColor(c.alternate));
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ToolTipBase, bDark ? base : QColor(QRgb(0xffffe1)));
    pal.setColor(QPalette::ToolTipText, text);
    pal.setColor(QPalette::PlaceholderText, bDark ? window.lighter(180) : window.darker(160));
    pal.setColor(QPalette::Highlight, QColor(c.highlight));
    pal.setColor(QPalette::HighlightedText, QColor(c.highlightText));
    pal.setColor(QPalette::Link, bDark ? QColor(QRgb(0x8ab4f8)) : QColor(QRgb(0x0645ad)));
    // Bevel shades are scaled from the window colour: lighter(115) multiplies its value by 1.15,
    // and darker(160) divides it by 1.6.
    pal.setColor(QPalette::Light, window.lighter(bDark ? 140 : 115));
    pal.setColor(QPalette::Midlight, window.lighter(bDark ? 120 : 108));
    pal.setColor(QPalette::Mid, window.darker(bDark ? 120 : 125));
    pal.setColor(QPalette::Dark, window.darker(bDark ? 150 : 160));
    pal.setColor(QPalette::Shadow, bDark ? QColor(Qt::black) : window.darker(250));
    // Only the three text roles get their own disabled grey; other disabled roles keep the
    // generated values.
    const QColor disabled = bDark ? QColor(0x80, 0x80, 0x80) : QColor(0x8c, 0x8c, 0x8c);
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(QPalette::Disabled, role, disabled);
    return pal;
}

} // namespace

void ApplyLook(UINT nLookId) {
    // An unknown id keeps the Office 2007 colour scheme last chosen (blue at first).
    static UINT s_nLast2007 = 215;
    // For example, ApplyLook(217) followed by ApplyLook(0) shows the 217 colours again; ids 210 to
    // 214 leave the remembered id unchanged.
    if (nLookId < 210 || nLookId > 218)
        nLookId = s_nLast2007;
    else if (nLookId >= 215)
        s_nLast2007 = nLookId;
    const _LOOKCOLORS& colors = ColorsOf(nLookId);
    // The style is recreated only when its name differs, so a switch between two looks that share
    // a style only swaps the palette.
    if (QApplication::style()->name().compare(colors.pszStyle, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(colors.pszStyle));
    QApplication::setPalette(PaletteOf(colors));
}
