/*
 * Holds the one PageRequests object, made on first use.
 */
#include "services/page_requests.h"

PageRequests &PageRequests::instance()
{
    static PageRequests *requests = new PageRequests();
    return *requests;
}
