// Fields that few nodes of a large library ever set, kept in one block beside
// the node: allocated when the first of them is set, freed when the last is
// cleared, so a plain node pays one pointer for all of them.
#pragma once

#include <memory>

// Block needs a default constructor and Empty(), true when it holds nothing.
template <class Block>
class TSideBlock {
public:
    // The block; a shared empty one when there is none.
    const Block& Get() const
    {
        static const Block none;
        return fBlock ? *fBlock : none;
    }
    Block& Mut()
    {
        if (!fBlock)
            fBlock = std::make_unique<Block>();
        return *fBlock;
    }
    // Frees the block once it holds nothing.
    void Compact()
    {
        if (fBlock && fBlock->Empty())
            fBlock.reset();
    }

    explicit operator bool() const { return bool(fBlock); }
    Block* operator->() const { return fBlock.get(); }

private:
    std::unique_ptr<Block> fBlock;
};
