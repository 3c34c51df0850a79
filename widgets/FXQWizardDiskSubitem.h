// Wizard subitems of the disk widgets: a partition list, a partition view, a partition
// sizer, a drive view and a drive list on a wizard page. They are bound to the engine:
// their state is the engine's selected disk and item, so reading a control selects
// something in the engine, and writing a control shows the engine's present selection.
// The partition list and view also copy the chosen identity into their variable (an
// FXQPartitionItemId), the drive list the chosen disk number (an int).
#pragma once

#include "widgets/FXQWizardSubitem.h"

class FXQPartitionItemId;

class FXQWizardVOXBaseSubitem : public FXQWizardBaseSubitem {
public:
  FXQWizardVOXBaseSubitem(FXint id, FXuint options, void* variable)
      : FXQWizardBaseSubitem(id, FXWString(), FXWString(), options, variable) {}
  // Every notification of an engine-bound control counts as a change.
  bool readControl(void*) override { return true; }
  void writeControl(FXint) override {}

  // Makes the item of that identity the engine's selected one: a partition by its id, a
  // free region by its start sector among the listed items of its disk (none selected
  // when no item matches).
  static void selectEngineItem(const FXQPartitionItemId& id);
};

class FXQWizardPartitionList : public FXQWizardVOXBaseSubitem {
public:
  FXQWizardPartitionList(FXint* diskVariable, FXQPartitionItemId* variable, FXuint options);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  void refresh() override;
  bool readControl(void* variable) override;
  void writeControl(FXint) override;
  FXuint getLastDisk() const { return lastDisk; }

protected:
  FXint* diskVariable;
  FXuint lastDisk = 0;
};

class FXQWizardPartitionView : public FXQWizardVOXBaseSubitem {
public:
  FXQWizardPartitionView(FXint* diskVariable, FXQPartitionItemId* variable, FXuint options, bool withCaption);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  void refresh() override { writeControl(0); }
  bool readControl(void* variable) override;
  void writeControl(FXint) override;

protected:
  FXint* diskVariable;
  FXuint lastDisk = 0;
  FXuint frameOptions;
};

class FXQWizardPartitionSizer : public FXQWizardVOXBaseSubitem {
public:
  explicit FXQWizardPartitionSizer(FXuint options);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  bool readControl(void*) override { return true; }
  void writeControl(FXint) override;
};

class FXQWizardDriveView : public FXQWizardVOXBaseSubitem {
public:
  FXQWizardDriveView(FXint* diskVariable, FXuint options);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  // The view only shows: it never changes anything.
  bool readControl(void*) override { return false; }
  void writeControl(FXint) override;

protected:
  FXint* diskVariable;
};

class FXQWizardDriveList : public FXQWizardVOXBaseSubitem {
public:
  FXQWizardDriveList(FXint* variable, FXuint options);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  void refresh() override;
  bool readControl(void* variable) override;
  void writeControl(FXint) override;
};
