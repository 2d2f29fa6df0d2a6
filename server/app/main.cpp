// chesspuzzle-server: the reference backend on its own, for several clients, load tests
// and standing in for the production backend.
#include "server/app/ServerMain.h"

int main(int argc, char** argv) {
    return Torvan::Server::ServerMain(argc, argv);
}
