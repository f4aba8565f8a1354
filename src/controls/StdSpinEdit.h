// A numeric field with up and down arrows whose step grows with Ctrl and Shift,
// so that large numbers (milliseconds, counts, ports, days) are quick to reach.
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

class TStdSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit TStdSpinEdit(QWidget* parent = nullptr);

    QLineEdit* Edit;
    // The up-down arrows; their own range plays no part in the value.
    QWidget* UD;
    QToolButton* UpBtn;
    QToolButton* DownBtn;

    // The text as a number (DefaultValue when it is none), clamped to Min..Max.
    int Position() const;
    void SetPosition(int value);
    int Min() const { return fMin; }
    void SetMin(int value);
    int Max() const { return fMax; }
    void SetMax(int value);
    int DefaultValue() const { return fDefaultValue; }
    void SetDefaultValue(int value);
    int Increment = 1;
    int SpeedIncrement = 10;        // with Ctrl
    int ExtraSpeedIncrement = 100;  // with Shift
    int SuperSpeedIncrement = 1000; // with Ctrl and Shift
    void SetEditColor(const QColor& color);

    // Wide enough for a few digits and the arrows, as layouts need to know.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Steps as the arrow buttons do; the modifiers held on the keyboard pick the step.
    void StepUp() { Step(true); }
    void StepDown() { Step(false); }

signals:
    // After a step, and when the text changes to a non-empty text.
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Step(bool up);
    void SetAddInc(Qt::KeyboardModifiers modifiers);
    void TextChanged(const QString& text);
    void Leave();
    void Arrange();

    int fMin = 0;
    int fMax = 2147483647;
    int fDefaultValue = 0;
    int fAddInc = 0;
    bool fStepping = false;
};
