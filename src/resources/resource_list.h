// Inner nodes of the resource tree.
#pragma once

#include <vector>

#include "vm/resource.h"

namespace belno {

// A list owns its children, keeps them in order and forwards the tree-wide operations
// (initialisation, marking, sweeping, visiting, forgetting objects) to each of them.
class TResourceList : public TResource {
 public:
  using TResource::TResource;
  ~TResourceList() override;

  std::string HostClassName() const override { return "TResourceList"; }

  std::unique_ptr<TIterator> CreateIterator() override;
  void AddChild(TResource* child) override;
  // The first child whose name equals `name` ignoring the case of A-Z.
  TResource* FindChild(std::string_view name) override;
  // Removes and destroys `child` when it is one of the children; otherwise nothing.
  void RemoveChild(TResource* child) override;
  void InitStep(TInitContext& ctx) override;
  void CommonSrcDir(std::string& dir) override;
  void Relocate(const std::string& fromDir, const std::string& toDir) override;
  void WriteMarkup(TStringList& lines, const std::string& indent) override;
  void ForgetObjects() override;
  void MarkObjects() override;
  void Sweep() override;
  void ListPaths(TStringList& lines, const std::string& prefix) override;
  void Accept(TResourceIterator& visitor) override;
  // Destroys the children, first to last, then itself.
  void BeforeDestroy() override;

  // Takes `child` out of the list without destroying it; false when it is not a child.
  bool Detach(TResource* child);

  std::vector<TResource*> Children;
};

class TResListIterator : public TIterator {
 public:
  explicit TResListIterator(TResourceList* list) : list_(list) {}
  bool HasNext() override;
  TResource* Next() override;
  // Removes and destroys the child Next returned last.
  void Remove() override;

 private:
  TResourceList* list_;
  int32_t index_ = 0;
};

// Lets the node class (vm/resource.h) load markup and detach children
// through the kinds defined here. Runs when the program starts; InstallResourceKinds
// runs it again.
void InstallResourceTreeHooks();

}  // namespace belno
