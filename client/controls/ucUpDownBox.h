// The numeric up-down box: a whole-number field (txtValue) that accepts only digits and the minus sign
// and keeps its value inside Min..Max, with a spin bar (ucBar) and the Up/Down keys stepping it by one.
// Raises Change whenever the field holds a number after an edit. Main thread only.
#pragma once

#include <QColor>
#include <QWidget>

class QLineEdit;
class QScrollBar;

class ucUpDownBox : public QWidget {
    Q_OBJECT
public:
    explicit ucUpDownBox(QWidget* parent = nullptr);
    ~ucUpDownBox() override;

    int Min() const { return m_min; }
    void setMin(int value);
    int Max() const { return m_max; }
    void setMax(int value);

    // The field's text as a 32-bit number (Min when it holds none); writing puts the number's text into
    // the field, where the field check applies the range.
    int Value() const;
    void setValue(int value);

    // The field's text; writing: empty counts as 0, a text that is not a 32-bit number as Min, then the
    // number is limited to the range.
    QString Text() const;
    void setText(const QString& text);

    // 0 left, 1 right, 2 centre; other values are ignored.
    int Alignment() const { return m_alignment; }
    void setAlignment(int value);
    // 0 no border, 1 single border; other values are ignored.
    int BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int value);
    // An invalid colour returns to the system colour (window background, window text).
    QColor BackColor() const;
    void setBackColor(const QColor& color);
    QColor ForeColor() const;
    void setForeColor(const QColor& color);

    // With `on`, what a person types is checked when the field is left (or Enter pressed) or when
    // commit() is called, not at every key, so that any number can be typed digit by digit.
    void setCheckOnLeave(bool on) { m_checkOnLeave = on; }
    bool CheckOnLeave() const { return m_checkOnLeave; }
    // Applies the field check now (an owner calls it before reading the value it sends).
    void commit() { checkField(); }

    QLineEdit* field() const { return m_field; }
    QScrollBar* spinBar() const { return m_bar; }

    QSize sizeHint() const override;

signals:
    void Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void checkField();
    void applyRange();
    void step(int delta);
    void applyColors();

    QLineEdit* m_field;
    QScrollBar* m_bar;
    int m_min = 0;
    int m_max = 100;
    int m_alignment = 0;
    int m_borderStyle = 1;
    QColor m_backColor;
    QColor m_foreColor;
    bool m_checking = false;
    bool m_checkOnLeave = false;
};
