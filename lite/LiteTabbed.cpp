/*
 * Ties a row of buttons to a switch of pages by position: the button at index i of tabBar belongs
 * to child i of pages, so tabs and pages are added and removed together. A pressed button reports
 * to changed, which looks up its index and selects the page there.
 */
#include "lite/LiteTabbed.h"

#include "lite/LiteFrame.h"
#include "lite/LiteLabel.h"

namespace lumara {

LiteTabbed::LiteTabbed()
    : LiteBox(new LayoutBox(LayoutBox::Column, 0)),
      pages(new LiteSwitch(false)),
      tabBar(new LiteBox(new LayoutBox(LayoutBox::Row, 0))) {
    addChild(pages);
    addChild(tabBar);
}

void LiteTabbed::addTab(const std::string& title, Lite* page) {
    addTab(new LiteLabel(title, LiteLabel::AlignCenter, nullptr, Color::black, Color::transparent,
                         Color::transparent),
           page);
}

void LiteTabbed::addTab(LiteLabel* label, Lite* page) {
    auto* tab = new LiteButton(new LiteFrame(label, Color::black, 2));
    tab->addObserver(this);
    tabBar->addChild(tab);
    pages->addChild(page);
    tabBar->validate();
    pages->validate();
    validate();
}

void LiteTabbed::removeTab(int index) {
    LiteButton* tab = getTab(index);
    if (!tab) return;
    tab->removeObserver(this);
    tabBar->removeChildAt(index);
    // The pages after the removed one move down by one: keep showing the
    // same page, or none if it was the one removed.
    const int shown = pages->getSelected();
    pages->removeChildAt(index);
    // With page 2 shown, removing tab 0 selects 1, removing tab 2 selects -1, and removing tab 3
    // leaves 2.
    if (shown == index)
        pages->setSelected(-1);
    else if (shown > index)
        pages->setSelected(shown - 1);
    validate();
    repaint();
}

LiteButton* LiteTabbed::getTab(int index) const {
    // A child that is not a LiteButton becomes null here, which removeTab and changed both test
    // for.
    return dynamic_cast<LiteButton*>(tabBar->getChild(index));
}

int LiteTabbed::getSelectedTab() const {
    return pages->getSelected();
}

void LiteTabbed::setSelectedTab(int index) {
    pages->setSelected(index);
    repaint();
}

void LiteTabbed::changed(ChangeObservable* observable) {
    for (int i = 0; i < tabBar->getChildCount(); ++i) {
        LiteButton* tab = getTab(i);
        if (tab && static_cast<ChangeObservable*>(tab) == observable) {
            setSelectedTab(i);
            return;
        }
    }
}

Lite* LiteTabbed::clone() const {
    return new LiteTabbed();
}

}  // namespace lumara
