// A single-threaded cell that checks borrows at run time: any number of shared borrows or one
// exclusive borrow. A borrow that conflicts with one still held stops the program; the
// application context and each window's presenter live in one.
#pragma once

#include <cstdint>
#include <utility>

#include "fatal.h"

namespace kivoui {

template <class T>
class RefCell {
 public:
  template <class... Args>
  explicit RefCell(Args&&... args) : value_(std::forward<Args>(args)...) {}
  RefCell(const RefCell&) = delete;
  RefCell& operator=(const RefCell&) = delete;

  class Mut {
   public:
    explicit Mut(RefCell& cell) : cell_(&cell) {
      if (cell.state_ != 0) kivo::fatal("already borrowed: BorrowMutError");
      cell.state_ = -1;
    }
    Mut(Mut&& o) noexcept : cell_(std::exchange(o.cell_, nullptr)) {}
    Mut(const Mut&) = delete;
    ~Mut() {
      if (cell_) cell_->state_ = 0;
    }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    RefCell* cell_;
  };

  class Ref {
   public:
    explicit Ref(RefCell& cell) : cell_(&cell) {
      if (cell.state_ < 0) kivo::fatal("already mutably borrowed: BorrowError");
      ++cell.state_;
    }
    Ref(Ref&& o) noexcept : cell_(std::exchange(o.cell_, nullptr)) {}
    Ref(const Ref&) = delete;
    ~Ref() {
      if (cell_) --cell_->state_;
    }
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

   private:
    RefCell* cell_;
  };

  Mut borrow_mut() { return Mut(*this); }
  Ref borrow() { return Ref(*this); }
  bool is_borrowed() const { return state_ != 0; }

 private:
  T value_;
  std::int64_t state_ = 0;  // -1 exclusive, n > 0 shared borrows
};

}  // namespace kivoui
