// declared_functions.h - every function the ODBC headers declare, by its
// SQL_API_ number, with its name: what the driver's list of functions
// (SQLGetFunctions) is checked against, in the headers and in the driver's
// own exports.
#ifndef ODBC_DECLARED_FUNCTIONS_H
#define ODBC_DECLARED_FUNCTIONS_H

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <string>

namespace odbc {

// The name of a function the headers declare: the type of its address,
// never taken (the test links no driver manager), makes a name they do not
// declare fail to compile.
template <typename Declared> const char *NameOf(const char *name) {
    return name;
}

#define DECLARED(api, name)                                                                        \
    { SQL_API_SQL##api, NameOf<decltype(&SQL##name)>("SQL" #name) }

inline const std::map<SQLUSMALLINT, std::string> &DeclaredFunctions() {
    static const std::map<SQLUSMALLINT, std::string> functions = {
        DECLARED(ALLOCHANDLE, AllocHandle),
        DECLARED(BINDCOL, BindCol),
        DECLARED(BINDPARAMETER, BindParameter),
        DECLARED(BROWSECONNECT, BrowseConnect),
        DECLARED(BULKOPERATIONS, BulkOperations),
        DECLARED(CANCEL, Cancel),
        DECLARED(CLOSECURSOR, CloseCursor),
        DECLARED(COLATTRIBUTE, ColAttribute),
        DECLARED(COLUMNPRIVILEGES, ColumnPrivileges),
        DECLARED(COLUMNS, Columns),
        DECLARED(CONNECT, Connect),
        DECLARED(COPYDESC, CopyDesc),
        DECLARED(DESCRIBECOL, DescribeCol),
        DECLARED(DESCRIBEPARAM, DescribeParam),
        DECLARED(DISCONNECT, Disconnect),
        DECLARED(DRIVERCONNECT, DriverConnect),
        DECLARED(ENDTRAN, EndTran),
        DECLARED(EXECDIRECT, ExecDirect),
        DECLARED(EXECUTE, Execute),
        DECLARED(EXTENDEDFETCH, ExtendedFetch),
        DECLARED(FETCH, Fetch),
        DECLARED(FETCHSCROLL, FetchScroll),
        DECLARED(FOREIGNKEYS, ForeignKeys),
        DECLARED(FREEHANDLE, FreeHandle),
        DECLARED(FREESTMT, FreeStmt),
        DECLARED(GETCONNECTATTR, GetConnectAttr),
        DECLARED(GETCURSORNAME, GetCursorName),
        DECLARED(GETDATA, GetData),
        DECLARED(GETDESCFIELD, GetDescField),
        DECLARED(GETDESCREC, GetDescRec),
        DECLARED(GETDIAGFIELD, GetDiagField),
        DECLARED(GETDIAGREC, GetDiagRec),
        DECLARED(GETENVATTR, GetEnvAttr),
        DECLARED(GETFUNCTIONS, GetFunctions),
        DECLARED(GETINFO, GetInfo),
        DECLARED(GETSTMTATTR, GetStmtAttr),
        DECLARED(GETTYPEINFO, GetTypeInfo),
        DECLARED(MORERESULTS, MoreResults),
        DECLARED(NATIVESQL, NativeSql),
        DECLARED(NUMPARAMS, NumParams),
        DECLARED(NUMRESULTCOLS, NumResultCols),
        DECLARED(PARAMDATA, ParamData),
        DECLARED(PREPARE, Prepare),
        DECLARED(PRIMARYKEYS, PrimaryKeys),
        DECLARED(PROCEDURECOLUMNS, ProcedureColumns),
        DECLARED(PROCEDURES, Procedures),
        DECLARED(PUTDATA, PutData),
        DECLARED(ROWCOUNT, RowCount),
        DECLARED(SETCONNECTATTR, SetConnectAttr),
        DECLARED(SETCURSORNAME, SetCursorName),
        DECLARED(SETDESCFIELD, SetDescField),
        DECLARED(SETDESCREC, SetDescRec),
        DECLARED(SETENVATTR, SetEnvAttr),
        DECLARED(SETPOS, SetPos),
        DECLARED(SETSTMTATTR, SetStmtAttr),
        DECLARED(SPECIALCOLUMNS, SpecialColumns),
        DECLARED(STATISTICS, Statistics),
        DECLARED(TABLEPRIVILEGES, TablePrivileges),
        DECLARED(TABLES, Tables),
    };
    return functions;
}
#undef DECLARED

} // namespace odbc

#endif // ODBC_DECLARED_FUNCTIONS_H
