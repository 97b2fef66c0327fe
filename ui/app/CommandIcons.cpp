/*
 * Gives toolbar commands vector icons. CommandIcon hands a CCommandIconEngine to QIcon for each
 * command it knows. The engine paints that command with QPainter on a 16 x 16 unit grid, scaled to
 * whatever rectangle Qt asks for. pixmap() renders through paint() onto a transparent pixmap, and
 * clone() lets QIcon copy the engine. Disabled icons are drawn faded; the icon state is ignored.
 */
#include "ui/app/CommandIcons.h"

#include "ui/app/CommandIds.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {

// Draws one command on a 16 x 16 grid, scaled to the requested size.
class CCommandIconEngine : public QIconEngine {
public:
    explicit CCommandIconEngine(UINT nId) : m_nId(nId) {}

    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Translating first and then scaling maps grid units into the rectangle. For example, a 32
        // x 32 rect gives a scale of 2, so grid point (8, 8) lands at (16, 16) from the rect's
        // corner.
        p->translate(rect.topLeft());
        p->scale(rect.width() / 16.0, rect.height() / 16.0);
        // Every mode other than Disabled draws at full opacity.
        if (mode == QIcon::Disabled)
            p->setOpacity(0.35);
        Draw(*p);
        // Restores the caller's transform, opacity and pens, so painting an icon leaves the
        // painter as it was.
        p->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // The fill must be transparent, because the drawings cover only part of the grid and the
        // rest must show the toolbar behind.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

    // A new engine with the same command number draws the same picture.
    QIconEngine* clone() const override { return new CCommandIconEngine(m_nId); }

private:
    // Draws a white sheet whose top right corner is cut 3 units diagonally. For r = (3.5, 1.5, 9,
    // 13), the right edge is 12.5, so the cut runs from (9.5, 1.5) to (12.5, 4.5). Half-unit
    // coordinates put 1-unit pen lines on pixel centres at 16 px.
    void Page(QPainter& p, QRectF r) const {
        const QColor edge(0x4a, 0x55, 0x66);
        QPainterPath path;
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - 3, r.top());
        path.lineTo(r.right(), r.top() + 3);
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        p.setPen(QPen(edge, 1));
        p.setBrush(Qt::white);
        p.drawPath(path);
    }

    void Lines(QPainter& p, double x, double y, double w, int n) const {
        p.setPen(QPen(QColor(0x8a, 0x9b, 0xb5), 1));
        for (int i = 0; i < n; ++i)
            p.drawLine(QPointF(x, y + 2 * i), QPointF(x + w, y + 2 * i));
    }

    void Draw(QPainter& p) const {
        const QColor blue(0x2f, 0x6f, 0xc0), dark(0x4a, 0x55, 0x66), yellow(0xf2, 0xc1, 0x4e);
        // Each case sets its own pen and brush before drawing, because the state left by Page or
        // an earlier shape carries over. An unknown number draws nothing.
        switch (m_nId) {
        case ID_FILE_NEW:
            Page(p, QRectF(3.5, 1.5, 9, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(yellow);
            // A yellow dot at the page's top right corner.
            p.drawEllipse(QPointF(12, 4), 2.6, 2.6);
            break;
        case ID_FILE_OPEN: {
            p.setPen(QPen(QColor(0x9a, 0x6a, 0x12), 1));
            p.setBrush(QColor(0xe8, 0xb8, 0x4a));
            p.drawRect(QRectF(1.5, 4.5, 11, 9));
            // The lid is a parallelogram, 2 units wider at its top edge than the box, drawn over
            // the box's front.
            QPolygonF lid{{3.5, 7.5}, {15.5, 7.5}, {12.5, 13.5}, {1.5, 13.5}};
            p.setBrush(yellow);
            p.drawPolygon(lid);
            break;
        }
        case ID_FILE_SAVE:
            p.setPen(QPen(QColor(0x1c, 0x3f, 0x73), 1));
            p.setBrush(blue);
            p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(0xd0, 0xd8, 0xe4));
            p.drawRect(QRectF(4.5, 9.5, 7, 5));
            break;
        case ID_EDIT_CUT:
            p.setPen(QPen(dark, 1.3));
            p.drawLine(QPointF(4, 1), QPointF(10.5, 10));
            p.drawLine(QPointF(12, 1), QPointF(5.5, 10));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 1.5));
            p.drawEllipse(QPointF(4.5, 12.5), 2.3, 2.3);
            p.drawEllipse(QPointF(11.5, 12.5), 2.3, 2.3);
            break;
        case ID_EDIT_COPY:
            Page(p, QRectF(1.5, 1.5, 8, 10));
            // Drawn second, so it covers the first page where the two overlap.
            Page(p, QRectF(6.5, 4.5, 8, 10));
            Lines(p, 8.5, 8, 4, 3);
            break;
        case ID_EDIT_PASTE:
            p.setPen(QPen(QColor(0x7a, 0x52, 0x1a), 1));
            p.setBrush(QColor(0xc8, 0x93, 0x4a));
            p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
            p.setBrush(QColor(0xb0, 0xb8, 0xc4));
            p.drawRect(QRectF(4.5, 1.5, 4, 2.5));
            // A sheet laid over the lower right part of the clipboard.
            Page(p, QRectF(6.5, 6.5, 8, 8));
            Lines(p, 8.5, 9.5, 4, 3);
            break;
        case ID_FILE_PRINT:
            Page(p, QRectF(4.5, 1.5, 7, 6));
            p.setPen(QPen(dark, 1));
            p.setBrush(QColor(0xc4, 0xcb, 0xd6));
            p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x3c, 0xb0, 0x4a));
            // A small green light on the printer's body.
            p.drawEllipse(QPointF(12.3, 8.6), 0.9, 0.9);
            break;
        case ID_APP_ABOUT: {
            p.setPen(QPen(QColor(0x1c, 0x3f, 0x73), 1));
            p.setBrush(blue);
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(8, 4.8), 1.2, 1.2);
            p.drawRect(QRectF(7, 7, 2, 5.5));
            break;
        }
        case ID_PROGRAM:
        case ID_VERIFY:
        // The three chip commands share the body and pins. The branch below adds the mark that
        // tells them apart.
        case ID_READ_USERID: {
            // A chip, with an arrow in, a check mark, or an id tag.
            p.setPen(QPen(dark, 1));
            p.setBrush(QColor(0x3b, 0x42, 0x4d));
            p.drawRect(QRectF(3.5, 4.5, 9, 9));
            // Three pins on each side, at y = 6.5, 9 and 11.5.
            for (int i = 0; i < 3; ++i) {
                p.drawLine(QPointF(1, 6.5 + 2.5 * i), QPointF(3, 6.5 + 2.5 * i));
                p.drawLine(QPointF(13, 6.5 + 2.5 * i), QPointF(15, 6.5 + 2.5 * i));
            }
            if (m_nId == ID_PROGRAM) {
                p.setPen(Qt::NoPen);
                p.setBrush(yellow);
                // A yellow arrow entering from the grid's top edge (y 0.5) with its tip inside the
                // chip at (8, 11).
                p.drawPolygon(QPolygonF{{8, 11},
                                        {4.5, 6.5},
                                        {6.8, 6.5},
                                        {6.8, 0.5},
                                        {9.2, 0.5},
                                        {9.2, 6.5},
                                        {11.5, 6.5}});
            } else if (m_nId == ID_VERIFY) {
                p.setPen(QPen(QColor(0x4c, 0xc9, 0x5a), 2));
                p.drawPolyline(QPolygonF{{5, 9}, {7.3, 11.3}, {11.5, 6.5}});
            } else {
                // The remaining chip case draws a white bar beside a rounded outline on the chip.
                p.setPen(QPen(Qt::white, 1.2));
                p.drawLine(QPointF(6, 6.5), QPointF(6, 11.5));
                p.drawRoundedRect(QRectF(8, 6.5, 2.5, 5), 1.2, 1.2);
            }
            break;
        }
        case ID_STOP_JOB:
            p.setPen(QPen(QColor(0x8f, 0x1d, 0x14), 1));
            p.setBrush(QColor(0xd6, 0x3b, 0x2f));
            p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
            break;
        default:
            break;
        }
    }

    UINT m_nId;
};

} // namespace

// The case list here must match the cases drawn by Draw. A command missing here gets a null icon;
// one missing from Draw gets a blank engine icon. QIcon takes ownership of the engine.
QIcon CommandIcon(UINT nId) {
    switch (nId) {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_SAVE:
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_FILE_PRINT:
    case ID_APP_ABOUT:
    case ID_PROGRAM:
    case ID_VERIFY:
    case ID_READ_USERID:
    case ID_STOP_JOB:
        return QIcon(new CCommandIconEngine(nId));
    default:
        // A default-constructed QIcon, whose isNull() is true.
        return {};
    }
}
