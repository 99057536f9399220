/*
 * Keeps a map of named pages, draws the current one inside a framed box and turns key events into
 * selection moves. An event goes to the selected item of the current page, and an answer of -1 or
 * 1 becomes a call to selectPrevious or selectNext. Control passes between pages through openPage,
 * which moves the currentPage iterator; that iterator equals pages.end() until a derived
 * constructor sets it. Fonts, texture and buffers come from the host's renderer; without one they
 * stay null or zero and render returns early, while paging and selection still work.
 */
#include "menu/Menu.h"

#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Texture.h"
#include "menu/Item.h"
#include "menu/Label.h"
#include "menu/MenuHost.h"
#include "os/Path.h"

#include <FTGL/ftgl.h>

namespace Game {

namespace {

Gra::Renderer* rendererOf(MenuHost* host)
{
    return host ? host->GetRenderer() : nullptr;
}

} // namespace

void reset_item(Item* item)
{
    item->reset();
}

// ---- Page ---------------------------------------------------------------

Menu::Page::Page(std::wstring title_, Menu* menu_) : title(std::move(title_)), menu(menu_) {}

Menu::Page::~Page() = default;

void Menu::Page::addItem(Item* item)
{
    // The unique_ptr is made before the vector grows, so the item is freed even if growing throws.
    items.push_back(std::unique_ptr<Item>(item));
}

void Menu::Page::addItem(Item* item, const std::string& name)
{
    items.push_back(std::unique_ptr<Item>(item));
    // A second pointer to the same item, without ownership. An earlier item under this name stays
    // on the page and is only no longer found by name.
    namedItems[name] = item;
}

void Menu::Page::addSpacer()
{
    items.push_back(std::make_unique<Label>(menu));
}

Item* Menu::Page::itemNamed(const std::string& name) const
{
    auto it = namedItems.find(name);
    return it == namedItems.end() ? nullptr : it->second;
}

void Menu::Page::selectFirst()
{
    selection = NoSelection;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->selectable()) {
            selection = i;
            return;
        }
}

void Menu::Page::selectLast()
{
    selection = NoSelection;
    // The test comes before the decrement, so three items are visited as 2, 1, 0, and an empty
    // page ends the loop without the unsigned index wrapping.
    for (std::size_t i = items.size(); i-- > 0;)
        if (items[i]->selectable()) {
            selection = i;
            return;
        }
}

void Menu::Page::selectNext()
{
    const std::size_t n = items.size();
    // NoSelection is the largest size_t, so this catches an unset selection as well as an empty
    // page, and the modulo below never divides by zero.
    if (selection >= n) {
        selectFirst();
        return;
    }
    // Every item once, ending on the current one.
    for (std::size_t step = 1; step <= n; ++step) {
        const std::size_t i = (selection + step) % n;
        if (items[i]->selectable()) {
            selection = i;
            return;
        }
    }
}

void Menu::Page::selectPrevious()
{
    const std::size_t n = items.size();
    if (selection >= n) {
        selectLast();
        return;
    }
    for (std::size_t step = 1; step <= n; ++step) {
        // Adding n first keeps the unsigned subtraction from going below zero: with five items and
        // selection 0, step 1 gives (0 + 5 - 1) % 5 = 4. Step n arrives back at the current item.
        const std::size_t i = (selection + n - step) % n;
        if (items[i]->selectable()) {
            selection = i;
            return;
        }
    }
}

Item* Menu::Page::selectedItem() const
{
    return selection < items.size() ? items[selection].get() : nullptr;
}

void Menu::Page::reset()
{
    selectLast();
    for (const std::unique_ptr<Item>& item : items)
        reset_item(item.get());
}

void Menu::Page::render()
{
    float y = 250.0f;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each row gets its own matrix, so whatever an item does to the origin cannot shift the
        // rows below it.
        glPushMatrix();
        glTranslatef(40.0f, y, 0.0f);
        if (i == selection)
            items[i]->renderSelected();
        else
            items[i]->render();
        glPopMatrix();
        y -= 20.0f;
    }
    glColor3f(1.0f, 1.0f, 1.0f);
}

void Menu::Page::activate()
{
    if (Item* item = selectedItem())
        item->activate();
}

// ---- Menu ---------------------------------------------------------------

Menu::Box Menu::BuildBox()
{
    const float xs[4] = {0.0f, 16.0f, MenuWidth - 16.0f, MenuWidth};
    const float ys[4] = {0.0f, 16.0f, MenuHeight - 16.0f, MenuHeight};
    // The repeated 0.25 and 0.75 give the middle column and row no texture extent: the 16 pixel
    // corners take a full quarter of the texture's width or height, while the strips between them
    // stretch a single line of it to any length.
    const float us[4] = {0.0f, 0.25f, 0.25f, 0.5f};
    const float vs[4] = {0.5f, 0.75f, 0.75f, 1.0f};
    // Corner order within a quad: (i, j), (i, j+1), (i+1, j+1), (i+1, j).
    const int di[4] = {0, 0, 1, 1};
    const int dj[4] = {0, 1, 1, 0};

    Box box;
    int k = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int corner = 0; corner < 4; ++corner, k += 2) {
                // For the lower right quad (i = 2, j = 0), corner 2 is xs[3], ys[1], that is (400,
                // 16). Nine quads of four corners and two floats bring k to 72, the exact array
                // size.
                box.positions[k] = xs[i + di[corner]];
                box.positions[k + 1] = ys[j + dj[corner]];
                box.texCoords[k] = us[i + di[corner]];
                box.texCoords[k + 1] = vs[j + dj[corner]];
            }
    return box;
}

// Members are initialised in declaration order, and pages is declared before currentPage, so
// pages.end() is taken from a constructed map. Inserting pages later does not invalidate it.
Menu::Menu(MenuHost* host_) : currentPage(pages.end()), host(host_)
{
    Gra::Renderer* renderer = rendererOf(host);
    if (renderer == nullptr)
        return;

    OS::Path atlas("hudbackground.png");
    texture = renderer->GetTexture(&atlas)->name;
    titleFont = renderer->GetFont(30);
    itemFont = renderer->GetFont(15);

    const Box box = BuildBox();
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, vertexBuffer, sizeof box.positions, box.positions);
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, texCoordBuffer, sizeof box.texCoords, box.texCoords);
}

Menu::~Menu()
{
    // Items point back to this menu, so they go while its members still exist. After this
    // currentPage must not be used unless it was pages.end().
    pages.clear();
    // The texture belongs to the renderer's cache; the buffers are ours.
    if (vertexBuffer != 0 && Gra::GL().DeleteBuffersARB) {
        Gra::GL().DeleteBuffersARB(1, &vertexBuffer);
        Gra::GL().DeleteBuffersARB(1, &texCoordBuffer);
    }
}

Menu::Page* Menu::current() const
{
    return currentPage == pages.end() ? nullptr : currentPage->second.get();
}

void Menu::render()
{
    Gra::Renderer* renderer = rendererOf(host);
    if (renderer == nullptr)
        return;
    const float W = static_cast<float>(renderer->width);
    const float H = static_cast<float>(renderer->height);

    glPushMatrix();
    glTranslatef((W - MenuWidth) * 0.5f, (H - MenuHeight) * 0.5f, 0.0f);

    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    // With a buffer bound, the last argument is an offset into that buffer, so null means its
    // start. GL notes the bound buffer at this call, which is why each pointer is set right after
    // its own bind.
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, texCoordBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_QUADS, 0, 36);
    // Immediate-mode drawing after this must not read from the buffer.
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

    if (Page* page = current()) {
        glPushMatrix();
        glTranslatef(20.0f, 290.0f, 0.0f);
        if (titleFont)
            titleFont->Render(page->title.c_str());
        glPopMatrix();
        page->render();
    }
    glPopMatrix();
}

void Menu::reset()
{
    if (Page* page = current())
        page->reset();
}

void Menu::handleEvent(SDL_Event* event)
{
    Page* page = current();
    if (page == nullptr)
        return;
    Item* item = page->selectedItem();
    if (item == nullptr) {
        // Nothing selected yet: the first move picks an item.
        const int key = PressedKey(event);
        if (key == Keys::Down)
            page->selectFirst();
        else if (key == Keys::Up)
            page->selectLast();
        return;
    }
    // The page was looked up before the item reacts, so an answer moves the selection on the page
    // that held the item, even if the item has opened another one.
    const int answer = item->handleEvent(event);
    if (answer == -1)
        page->selectPrevious();
    else if (answer == 1)
        page->selectNext();
}

void Menu::openPage(const std::string& name)
{
    // Looked up before anything is reset, so an unknown name leaves the current page's selection
    // and items untouched.
    auto found = pages.find(name);
    if (found == pages.end())
        return;
    if (Page* leaving = current())
        leaving->reset();
    currentPage = found;
}

void Menu::close()
{
    if (host)
        host->CloseMenu();
}

void Menu::Noop(Menu*, Button*, void*) {}

void Menu::CloseCurrentPage(Menu* menu, Button*, void*)
{
    if (menu == nullptr)
        return;
    Page* page = menu->current();
    if (page && !page->parent.empty())
        menu->openPage(page->parent);
    else
        menu->close();
}

} // namespace Game
