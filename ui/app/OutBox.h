// The log box: a read-only, non-wrapping text box that shows the log
// channel's line buffer. New text keeps the reader's place: the scroll
// position and the selection stay on the same text, shifted by what dropped
// off the top, and a view at the bottom follows new lines.
#pragma once

#include "ui/logchannel/OutSink.h"

#include <QPlainTextEdit>

class COutBox : public QPlainTextEdit, public COutSink {
    Q_OBJECT
public:
    explicit COutBox(QWidget* pParent = nullptr);
    ~COutBox() override;

    // Edit > Copy and the box's "Copy": enabled exactly while text is selected.
    bool CanCopy() const;
    void OnCopy();
    // "Clear": empties the box; text still queued shows afterwards.
    void OnOutBoxClear();

    // Shows the line buffer in the control; does nothing while hidden.
    void Refresh() override;

protected:
    bool PostNotification() override;
    void showEvent(QShowEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
};
