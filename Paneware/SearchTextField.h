#pragma once

#include <QWidget>

class QLineEdit;
class QAbstractButton;
class QLabel;

namespace paneware {

// A one-line search entry: a magnifying glass, the entry (placeholder
// "Search..."), and a clear button shown only while there is text, on a
// rounded text background. The outline is 1 point gray while the entry is not
// being edited and 3 points in the accent colour while it is. The field has no
// height of its own: it fills what its layout gives it.
class SearchTextField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
public:
    explicit SearchTextField(QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    bool isFocused() const { return focused_; }

    QLineEdit* entry() const { return entry_; }
    QAbstractButton* clearButton() const { return clear_; }

    QSize sizeHint() const override;

signals:
    void queryChanged(const QString& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcons();

    QLabel* icon_;
    QLineEdit* entry_;
    QAbstractButton* clear_;
    bool focused_ = false;
};

}  // namespace paneware
