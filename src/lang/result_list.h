// Parse-tree nodes.
//
// A TResultList is one node of the tree TYup::Parse builds: an ordered list whose items
// are tokens (owned by the TLexList) or nested result lists (owned by this list). The
// classes of the nodes are chosen per grammar rule through TYup::OnCreateList, so code
// generators subclass TResultList once per rule; the parser makes each new node with
// NewEmpty() of the rule's prototype object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lang/node_pool.h"

namespace belno::lang {

struct TLexElem;
struct TableNode;
class TParser;

class TResultList {
 public:
  TResultList();
  TResultList(const TResultList&) = delete;
  TResultList& operator=(const TResultList&) = delete;
  virtual ~TResultList();

  // A fresh, empty object of this object's own class. Every subclass overrides it
  // (TResultListOf below does so); the tables check this when they are built.
  virtual std::unique_ptr<TResultList> NewEmpty() const;

  int Count() const { return static_cast<int>(CountItems()); }
  bool IsList(int i) const { return Items()[i].isList(); }
  // Item i as a result list, or nullptr when it is a token.
  TResultList* List(int i) const;
  // Item i as a token, or nullptr when it is a result list.
  TLexElem* Token(int i) const;

  void Add(TLexElem* token);
  void Add(std::unique_ptr<TResultList> list);
  // Removes item i, destroying it when it is a result list.
  void Delete(int i);
  // Removes item i and hands it over when it is a result list (nullptr for a token).
  std::unique_ptr<TResultList> Extract(int i);
  // Removes every item and hands them over in order, as Extract does each (nullptr for a
  // token): for a reader that is done with each subtree once it has read it, so that
  // the subtree's memory can go while the rest is read.
  std::vector<std::unique_ptr<TResultList>> ExtractAll();

  // The name of the grammar line that made this node ("Program", "Expr"; empty for an
  // unnamed group) and, for an unnamed group, its marker ("{}", "[]" or "[}").
  const std::string& RuleName() const;
  const char* GroupMarker() const;
  // RuleName, or the marker for an unnamed group: how a tree listing shows the node.
  std::string Label() const;
  // The grammar node that made this node: its rule name and marker are the node's.
  void SetProducer(const TableNode* producer) {
    bits_ = reinterpret_cast<std::uintptr_t>(producer) | (bits_ & kFlags);
  }
  const TableNode* Producer() const {
    return reinterpret_cast<const TableNode*>(bits_ & ~kFlags);
  }

  // A node the parser shares between all places where a grammar node matched nothing:
  // it has no items and belongs to the grammar tables, not to its parents.
  bool Shared() const { return (bits_ & kShared) != 0; }

  // Nodes, subclasses included, come from the node pool (lang/node_pool.h).
  static void* operator new(std::size_t size) { return PoolAllocate(size); }
  static void operator delete(void* p, std::size_t size) noexcept { PoolFree(p, size); }

 private:
  friend class TParser;
  void MakeShared();  // the parser's: the node joins the tables and leaves the live count
  // A token or a nested list in one word: the low bit of the (aligned) address tells.
  struct Item {
    std::uintptr_t bits;
    static Item Of(void* p, bool list) {
      return {reinterpret_cast<std::uintptr_t>(p) | (list ? 1u : 0u)};
    }
    bool isList() const { return (bits & 1u) != 0; }
    void* ptr() const { return reinterpret_cast<void*>(bits & ~std::uintptr_t{1}); }
  };
  // The items live in the node while there are at most two (most nodes of a tree: a
  // sub-expression and an empty group), else in a pool block whose first word holds its
  // capacity (low half) and the item count (high half). An inline slot is zero when
  // unused, so the inline count needs no field. A large source has millions of nodes, so
  // every word counts: a node is four words (its class, its producer with the two flags
  // in the low bits, two items).
  static constexpr uint32_t kInline = 2;
  static constexpr std::uintptr_t kOnHeap = 1, kShared = 2, kFlags = 3;
  bool OnHeap() const { return (bits_ & kOnHeap) != 0; }
  Item* Items() { return OnHeap() ? heap_ + 1 : inline_; }
  const Item* Items() const { return OnHeap() ? heap_ + 1 : inline_; }
  uint32_t Capacity() const {
    return OnHeap() ? static_cast<uint32_t>(heap_[0].bits & 0xFFFFFFFFu) : kInline;
  }
  uint32_t CountItems() const {
    if (OnHeap()) return static_cast<uint32_t>(heap_[0].bits >> 32);
    return inline_[1].bits ? 2u : inline_[0].bits ? 1u : 0u;
  }
  void SetCount(uint32_t count);
  void Reserve(uint32_t capacity);
  void Push(Item it);
  void Truncate(uint32_t count);
  void FreeItems();
  static std::unique_ptr<TResultList> HandOver(Item it);

  // The grammar node that made the node (its name and marker are the node's) and the
  // flags kOnHeap and kShared.
  std::uintptr_t bits_ = 0;
  union {
    Item inline_[kInline];
    Item* heap_;
  };
};

// Base for subclasses: provides NewEmpty() for `Derived`.
template <class Derived, class Base = TResultList>
class TResultListOf : public Base {
 public:
  std::unique_ptr<TResultList> NewEmpty() const override { return std::make_unique<Derived>(); }
};

// The one program-wide copy of a rule name; the address stays valid for the whole run.
const std::string* InternRuleName(std::string_view name);

// Number of TResultList objects alive, for the memory statistics line.
int64_t LiveResultListCount();

}  // namespace belno::lang
