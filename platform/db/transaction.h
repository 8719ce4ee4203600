#pragma once

#include <memory>

namespace kv::db {

class Connection;

// A Firebird transaction: started lazily, finished by commit or rollback, or kept by their retaining forms.
class Transaction
{
public:
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    bool isActive() const;
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();

    Connection& connection() const;

    struct Private;
    Private* d_func() const { return d.get(); }

private:
    friend class Connection;
    explicit Transaction(std::unique_ptr<Private> p);
    std::unique_ptr<Private> d;
};

} // namespace kv::db
