// A host for menus, controls and the error box that counts what they ask of
// the application and hands out a renderer only when a test draws.
#pragma once

#include "menu/MenuHost.h"

#include <map>
#include <string>

namespace MenuTest {

// Every override but the getters adds one to its own counter and overwrites the last arguments, so
// a test reads how often something happened from the counter and only the latest call's details
// from the strings. Nothing sets the counts back: a test that needs them to start at zero makes a
// new host.
class RecordingHost : public Game::MenuHost {
public:
    explicit RecordingHost(Gra::Renderer* renderer = nullptr) : renderer(renderer) {}
    virtual ~RecordingHost() = default;

    Gra::Renderer* GetRenderer() override { return renderer; }
    Game::World* GetWorld() override { return nullptr; }
    void OpenMenu() override { ++menusOpened; }
    void ShowGameEndingMessage(const std::wstring& title, const std::wstring& message) override
    {
        lastTitle = title;
        lastMessage = message;
    }
    void StartServer(const std::string& helicopterId, const std::string& mapId) override
    {
        ++serversStarted;
        lastHelicopter = helicopterId;
        lastMap = mapId;
    }
    void StartSinglePlayer(const std::string& helicopterId, const std::string& mapId) override
    {
        ++singlePlayerGames;
        lastHelicopter = helicopterId;
        lastMap = mapId;
    }
    // Leaves lastMap alone, so after a join it still holds the map of an earlier start, or is
    // empty.
    void JoinServer(unsigned serverAddress, const std::string& helicopterId) override
    {
        ++joins;
        lastAddress = serverAddress;
        lastHelicopter = helicopterId;
    }
    void EndCurrentGame() override { ++gamesEnded; }
    void CloseMenu() override { ++menusClosed; }
    Game::InputHandler* GetHandler(const std::string& name) override
    {
        // A lookup with find, because operator[] would add an empty entry for each name asked for.
        auto it = handlers.find(name);
        return it == handlers.end() ? nullptr : it->second;
    }

    // Not owned, and public so that a fixture can fill it in after the host was built without one.
    // It has to be set before anything asks the host for a renderer to draw with.
    Gra::Renderer* renderer;
    std::map<std::string, Game::InputHandler*> handlers;
    int menusOpened = 0;
    int serversStarted = 0;
    int singlePlayerGames = 0;
    int joins = 0;
    int gamesEnded = 0;
    int menusClosed = 0;
    unsigned lastAddress = 0;
    std::string lastHelicopter, lastMap;
    std::wstring lastTitle, lastMessage;
};

} // namespace MenuTest
