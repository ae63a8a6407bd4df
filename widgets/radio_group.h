#pragma once
// A titled group of radio buttons read and set by item index, as the windows use them.
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

namespace zema {

class RadioGroup : public QGroupBox {
public:
    RadioGroup(const QStringList& items, QWidget* parent = nullptr) : QGroupBox(parent), group_(this) {
        auto* layout = new QVBoxLayout(this);
        for (int i = 0; i < items.size(); ++i) {
            auto* b = new QRadioButton(items.at(i), this);
            group_.addButton(b, i);
            layout->addWidget(b);
        }
        setItemIndex(0);
    }
    int itemIndex() const { return group_.checkedId(); }
    void setItemIndex(int index) {
        if (QAbstractButton* b = group_.button(index)) b->setChecked(true);
    }
    QAbstractButton* item(int index) const { return group_.button(index); }

private:
    QButtonGroup group_;
};

} // namespace zema
