// The regular-expression registry of the phrase library: one compiled pattern
// per node in force, matched against the end of the typed text. A pattern that
// does not compile is reported and left out, so that it never disables the
// others; every match runs under the engine's match and depth limits.
// Main thread only; the registry never owns the nodes.
#pragma once

#include "core/DataLists.h"
#include "core/RegEx.h"

#include <QString>
#include <functional>
#include <vector>

template <typename Node>
class TRegExRegistry {
public:
    using Record = TStringData<Node*>;

    // Told of every pattern refused at registration, with the engine's message.
    std::function<void(Node* node, const QString& pattern, const QString& message)> OnInvalidPattern;

    int Count() const { return fList.Count(); }
    const Record& Item(int index) const { return fList.Item(index); }

    void BeginUpdate()
    {
        if (fUpdateCount == 0)
            fNeedSort = false;
        ++fUpdateCount;
    }
    void EndUpdate()
    {
        if (fUpdateCount <= 0)
            return;
        if (--fUpdateCount == 0)
            UpdateSortedList();
    }
    bool Updating() const { return fUpdateCount > 0; }
    bool NeedSort() const { return fNeedSort; }
    void UpdateSortedList()
    {
        if (fNeedSort)
            fList.Sort();
        fNeedSort = false;
    }

    // The whole text is one pattern ("|" is its own alternation). False for a nil
    // node, an empty text or a pattern that does not compile.
    bool RegisterRegExp(const QString& pattern, Node* node)
    {
        if (!node || pattern.isEmpty())
            return false;
        try {
            if (fUpdateCount < 1) {
                fList.Insert(pattern, node);
            } else {
                fList.Add(pattern, node);
                fNeedSort = true;
            }
        } catch (const EVdkRegExError& e) {
            if (OnInvalidPattern)
                OnInvalidPattern(node, pattern, e.Message());
            return false;
        }
        return true;
    }

    void UnRegisterRegExp(const QString& pattern, Node* node)
    {
        if (!node || pattern.isEmpty())
            return;
        if (fNeedSort)
            fList.DeleteSlow(node, false);
        else
            fList.Delete(pattern, node);
    }

    void Clear() { fList.Clear(); }

    // Every entry whose pattern matches value, in registry order, with the matched
    // text; CR LF and LF become CR first, so patterns see one line-end character.
    void FindRegExValue(QString value, std::vector<Record>& dest, bool clearList) const
    {
        if (clearList)
            dest.clear();
        if (value.isEmpty() || fList.Count() == 0)
            return;
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
        value.replace(u'\n', u'\r');
        fFound.clear();
        fList.FindRegExValue(value, fFound);
        dest.insert(dest.end(), fFound.cbegin(), fFound.cend());
    }

private:
    TRegExList<Node*> fList;
    mutable QList<Record> fFound;
    int fUpdateCount = 0;
    bool fNeedSort = false;
};
