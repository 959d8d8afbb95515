/*
 * Builds the product-component list from product.xml in the services folder's Resources folder,
 * and handles the check boxes that switch each task on or off. The constructor loads the file into
 * records sorted by task name and numbered by position. It then asks the parent's scroll box for
 * one box per record, tagged with that number. Box events come back to this object: hovering fills
 * the three detail labels, leaving resets them to "N/A", and a click asks about dependencies,
 * writes the change to product.xml and reports what the change leaves behind. The records are
 * owned here and found by tag or by name.
 */
#include "ProductComponents.h"

#include "core/Assert.h"
#include "core/Text.h"

#include <algorithm>

namespace cv {

namespace {

constexpr const char* NotAvailable = "N/A";

} // namespace

std::string ProductXmlPath(const std::string& servicesFolder) {
    return CombinePath(CombinePath(servicesFolder, "Resources"), "product.xml");
}

TProductComponents::TProductComponents(IProductSetupControls& parent,
                                       const std::string& servicesFolder)
    : ProductXMLFile(ProductXmlPath(servicesFolder)), FParentControl(parent) {
    CreateProductComponents();
}

TProductComponents::~TProductComponents() {
    // The boxes call back into this object; they go with the records.
    if (IProductScrollBox* box = FindScrollBox())
        box->FreeControls();
}

IProductScrollBox* TProductComponents::FindScrollBox() {
    return FParentControl.FindScrollBox();
}

// Returns true only when at least one record was built. A std::exception thrown while loading or
// converting the file discards every record and every box, so the list shows either the whole file
// or nothing.
bool TProductComponents::CreateProductComponents() {
    IProductScrollBox* scrollBox = FindScrollBox();
    if (!scrollBox)
        return false;
    // The old boxes go before the records they call back into are cleared.
    scrollBox->FreeControls();
    FComponents.clear();
    try {
        const TProductXml file = TProductXml::Load(ProductXMLFile);
        std::vector<std::pair<std::string, std::unique_ptr<TProductComponent>>> list;
        for (const TProductTaskEntry& e : file.Tasks()) {
            auto record = std::make_unique<TProductComponent>();
            record->ComponentName = e.TaskName;
            record->Description = e.Description;
            record->DefinitionFile = e.DefinitionFile;
            record->CommentedOut = e.CommentedOut;
            // A missing Mandatory attribute leaves the record's default. An unreadable one throws,
            // which aborts the whole load.
            if (e.Mandatory && !TryTextToBool(*e.Mandatory, record->Mandatory))
                throw EConvertError("'" + *e.Mandatory + "' is not a valid boolean value");
            // An empty Depends gives no dependencies. Otherwise it is split at spaces, so "Net Db"
            // gives Net and Db.
            if (e.Depends)
                record->Dependencies =
                    e.Depends->empty() ? std::vector<std::string>{} : SplitAny(*e.Depends, " ");
            list.emplace_back(e.TaskName, std::move(record));
        }
        // Ordinal and case-sensitive: 'Zeta' before 'alpha'.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The index is the record's position after sorting and becomes its box's Tag. stable_sort
        // keeps equal names in file order, so duplicate names get consecutive indexes.
        for (auto& [name, record] : list) {
            record->Index = static_cast<int32_t>(FComponents.size());
            FComponents.emplace_back(record->Index, std::move(record));
        }
        if (!FComponents.empty())
            CreateCheckBoxes(*scrollBox);
    } catch (const std::exception&) {
        FComponents.clear();
        scrollBox->FreeControls();
    }
    return !FComponents.empty();
}

void TProductComponents::CreateCheckBoxes(IProductScrollBox& ScrollBox) {
    for (const auto& [index, record] : FComponents) {
        TProductCheckBoxProps props;
        // For example, task Backup with file backup.xml shows "Backup (backup.xml)". A mandatory
        // task's box is disabled, so it cannot be clicked off.
        props.Caption = record->ComponentName + " (" + record->DefinitionFile + ")";
        props.Checked = !record->CommentedOut;
        props.Enabled = !record->Mandatory;
        props.Tag = index;
        props.Hint = record->Description;
        ScrollBox.AddCheckBox(props, *this);
    }
}

// Tags equal positions, so a tag outside 0..size-1 gives null.
PProductComponent TProductComponents::FindByTag(int32_t Tag) const {
    for (const auto& [index, record] : FComponents)
        if (index == Tag)
            return record.get();
    return nullptr;
}

// Returns the first record that SameText matches, so with duplicate names the lower index wins.
PProductComponent TProductComponents::FindComponentByName(const std::string& Name) const {
    for (const auto& [index, record] : FComponents)
        if (SameText(record->ComponentName, Name))
            return record.get();
    return nullptr;
}

void TProductComponents::OnMouseOver(IProductCheckBox& Sender) {
    const PProductComponent record = FindByTag(Sender.Tag());
    if (!record)
        return;
    FParentControl.SetDetailLabel(ProductNameLabel, record->ComponentName);
    // Dependencies are listed one per line, or as "None". For a mandatory task, a line saying so
    // is put before the box's hint, which CreateCheckBoxes set from the description.
    FParentControl.SetDetailLabel(ProductDependencyLabel, record->Dependencies.empty()
                                                              ? std::string("None")
                                                              : Join(record->Dependencies, "\r\n"));
    FParentControl.SetDetailLabel(
        ProductDetailsLabel,
        (record->Mandatory ? std::string("Permanent product component.\r\n") : std::string()) +
            Sender.Hint());
}

void TProductComponents::OnMouseLeave(IProductCheckBox&) {
    for (const char* label : {ProductNameLabel, ProductDependencyLabel, ProductDetailsLabel})
        FParentControl.SetDetailLabel(label, NotAvailable);
}

void TProductComponents::OnProductComponentClick(IProductCheckBox& Sender) {
    const PProductComponent record = FindByTag(Sender.Tag());
    if (!record)
        return;
    // The box already shows its new state when the click arrives, so an unchecked box means the
    // user is disabling the task. On cancel or refusal, SetCheckedQuietly(disable) puts the box
    // back to its former state.
    const bool disable = !Sender.Checked();
    if (!ChangeWithDependencies(disable, *record)) {
        Sender.SetCheckedQuietly(disable);
        return;
    }
    SayConsequences(disable, *record);
}

namespace {
// "A", "A and B", "A, B and C".
std::string JoinNames(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
        // The last gap gets " and " and earlier gaps get ", ": with three names, i=1 adds ", " and
        // i=2 adds " and ".
        if (i > 0)
            s += i + 1 == names.size() ? " and " : ", ";
        s += names[i];
    }
    return s;
}
} // namespace

// For example, dependents {A, B} and task T give "A and B depend on T, which is now switched off".
std::string DependentsNotice(const std::vector<std::string>& dependents, const std::string& task) {
    return JoinNames(dependents) + (dependents.size() == 1 ? " depends on " : " depend on ") +
           task + ", which is now switched off";
}

std::string MissingDependenciesNotice(const std::string& task,
                                      const std::vector<std::string>& missing) {
    return task + " depends on " + JoinNames(missing) + ", which product.xml does not list";
}

// When disabling, names the still-active components that list Record among their dependencies.
// When enabling, names each of Record's dependencies that matches no record, once.
void TProductComponents::SayConsequences(bool Disabled, const TProductComponent& Record) {
    std::vector<std::string> names;
    if (Disabled) {
        for (const auto& [index, c] : FComponents) {
            if (c->CommentedOut || c.get() == &Record)
                continue;
            for (const std::string& d : c->Dependencies)
                if (SameText(d, Record.ComponentName)) {
                    names.push_back(c->ComponentName);
                    break;
                }
        }
        if (!names.empty())
            FParentControl.ShowConsequence(DependentsNotice(names, Record.ComponentName));
        return;
    }
    for (const std::string& d : Record.Dependencies)
        if (!FindComponentByName(d) && std::find(names.begin(), names.end(), d) == names.end())
            names.push_back(d);
    if (!names.empty())
        FParentControl.ShowConsequence(MissingDependenciesNotice(Record.ComponentName, names));
}

// Only dependencies whose state differs from the target are offered: active ones when disabling,
// commented-out ones when enabling. Mandatory dependencies are never offered. Cancel changes
// nothing, No changes only Record, and Yes changes the offered dependencies before Record. A
// dependency's refusal shows its notice but does not stop Record's change.
bool TProductComponents::ChangeWithDependencies(bool Disable, TProductComponent& Record) {
    // A task that cannot be switched off is refused before anything is asked or changed.
    if (Disable && !TaskCanBeCommentedOut(ProductXMLFile, Record.DefinitionFile)) {
        Refuse(Record);
        return false;
    }
    std::string question =
        Disable ? "This process has dependencies to other currently active product processes:"
                : "This process has dependencies to other currently disabled product processes:";
    std::vector<PProductComponent> taken;
    for (const std::string& name : Record.Dependencies) {
        const PProductComponent dependency = FindComponentByName(name);
        // Offered once each, and never the task itself.
        if (!dependency || dependency->Mandatory || dependency->CommentedOut == Disable ||
            dependency == &Record ||
            std::find(taken.begin(), taken.end(), dependency) != taken.end())
            continue;
        taken.push_back(dependency);
        question += "\r\n" + dependency->ComponentName;
    }
    if (!taken.empty()) {
        question += "\r\n\r\n";
        question += Disable ? "Do you want to disable also dependency processes?"
                            : "Do you want to enable also dependency processes?";
        switch (FParentControl.AskDependencies(question)) {
        case da_Cancel:
            return false;
        case da_Yes:
            for (PProductComponent dependency : taken)
                ApplyCommentedOut(Disable, *dependency);
            break;
        case da_No:
            break;
        }
    }
    // The answer is true once this point is reached, whatever this write reports. A refusal here
    // has already reset the box and shown its notice.
    ApplyCommentedOut(Disable, Record);
    return true;
}

// The file is written only when a box with the record's tag exists; otherwise only the record
// changes. With sw_Unchanged the box is left as it is, but the record is still set.
bool TProductComponents::ApplyCommentedOut(bool Disable, TProductComponent& Record) {
    IProductCheckBox* box = nullptr;
    if (IProductScrollBox* scrollBox = FindScrollBox())
        for (IProductCheckBox* b : scrollBox->CheckBoxes())
            if (b->Tag() == Record.Index) {
                box = b;
                break;
            }
    if (box) {
        switch (SetTaskCommentedOut(ProductXMLFile, Disable, Record.DefinitionFile)) {
        case sw_Changed:
            box->SetCheckedQuietly(!Disable);
            break;
        case sw_Unchanged:
            break;
        case sw_Refused:
            // The entry stays active, and so do its box and record.
            box->SetCheckedQuietly(true);
            Refuse(Record);
            return false;
        }
    }
    Record.CommentedOut = Disable;
    return true;
}

// Reached both before asking, when TaskCanBeCommentedOut says no, and after SetTaskCommentedOut
// refuses a write.
void TProductComponents::Refuse(const TProductComponent& Record) {
    FParentControl.ShowRefusal("The process " + Record.ComponentName +
                               " cannot be disabled: its entry contains '--'.");
}

} // namespace cv
