// A tabbed pane: a row of tab buttons above a switch of pages. Clicking a
// tab shows its page.
#pragma once

#include <string>

#include "lite/LiteButton.h"
#include "lite/LiteLayouts.h"
#include "lite/LiteSwitch.h"
#include "table/observable.h"

namespace lumara {

class LiteLabel;

class LiteTabbed : public LiteBox, public ChangeObserver {
  public:
    // Child 0 is the pages (as large as the largest page), child 1 the tab
    // bar above them. No page is shown until a tab is chosen.
    LiteTabbed();

    // A tab titled with a centred label in the default font.
    virtual void addTab(const std::string& title, Lite* page);
    // The label framed in black inside a button.
    virtual void addTab(LiteLabel* label, Lite* page);
    // Removes tab and page at the index, if there is a tab there.
    virtual void removeTab(int index);
    virtual LiteButton* getTab(int index) const;
    virtual int getSelectedTab() const;
    virtual void setSelectedTab(int index);

    void changed(ChangeObservable* observable) override;
    // A new, empty tabbed pane.
    Lite* clone() const override;

    LiteSwitch* getPages() const { return pages; }
    LiteBox* getTabBar() const { return tabBar; }
    int getTabCount() const { return tabBar->getChildCount(); }

  protected:
    LiteSwitch* pages;
    LiteBox* tabBar;
};

}  // namespace lumara
