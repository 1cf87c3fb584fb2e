// The expression language's grammar. Generated into a GLR parser at build time. A swizzle binds
// tighter than every binary operator and an assignment's value, so the tables shift it there:
// were the parser to split on it, two whole derivations of different shapes would meet at the end
// and the rule preferences would pick the one whose top operator ranks higher, grouping
// 'a.x < b.x & c.w >= 0.5' as '((a.x < b.x) & c.w) >= 0.5'. After a prefix operator or a cast,
// and after a name that may start a swizzled assignment, the swizzle stays unresolved (it shares
// the prefix operators' level): there the parser splits, the two derivations meet at once and the
// preferences below bind the swizzle to its nearest operand (or find a cast's swizzle ambiguous).
%require "3.8"
%glr-parser
%define api.pure
%define api.prefix {Expression}
%define parse.error verbose
%define parse.trace
%expect 6
%expect-rr 0

%code requires {
#include "Runtime/Shaders/Expression/Internal/ExpressionGrammarSupport.h"
}

%code {
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionNodes.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionScanner.h"

// The ambiguity report goes to the console, never to a stream of its own.
#define YYFPRINTF ExpressionGrammarPrint
#define Expressionlex ExpressionScanNext
#define yytnamerr ExpressionTokenName

// Syntax messages name the end of the text "$end" and an unknown token "$undefined"; other
// names print as declared.
static std::ptrdiff_t ExpressionTokenName(char* out, const char* name)
{
    if (strcmp(name, "\"end of file\"") == 0)
        name = "$end";
    else if (strcmp(name, "\"invalid token\"") == 0)
        name = "$undefined";
    const size_t length = strlen(name);
    if (out != nullptr)
        memcpy(out, name, length + 1);
    return std::ptrdiff_t(length);
}

static void Expressionerror(void* scanner, ExpressionContext* context, const char* message)
{
    (void)scanner;
    context->ReportSyntaxError(message);
}
}

%param {void* scanner}
%parse-param {ExpressionContext* context}

%union {
    char identifier[kExpressionIdentifierField];
    char swizzle[kExpressionSwizzleField];
    float floatValue;
    int32_t intValue;
    bool boolValue;
    ValueNode* node;
    SwizzleNode* swizzleNode;
    StatementList* statements;
}

%token <floatValue> FLOAT 258
%token <boolValue> BOOLEAN 259
%token <intValue> INTEGER 260
%token <identifier> IDENTIFIER 261
%token <swizzle> SWZ 262
%token COMMA 263 SEMICOLON 264 ASSIGNMENT 265 AND 266 OR 267 EQUALS 268 NEQUALS 269
%token LT 270 LE 271 GT 272 GE 273 PLUS 274 MINUS 275 MUL 276 DIV 277 NOT 278 NEG 279
%token LEFT 280 RIGHT 281 RETURN 282 FLOAT_CAST 283 INT_CAST 284 BOOL_CAST 285
%token FVEC2 286 FVEC3 287 FVEC4 288 IVEC2 289 IVEC3 290 IVEC4 291 BVEC2 292 BVEC3 293 BVEC4 294
%token SWZ1 295 SWZ2 296 SWZ3 297 SWZ4 298

%precedence ASSIGNMENT
%left AND OR
%left EQUALS NEQUALS
%left LT LE GT GE
%left PLUS MINUS
%left MUL DIV
%precedence NOT NEG FLOAT_CAST INT_CAST BOOL_CAST SWZ

%type <statements> PROGRAM STATEMENTLIST
%type <node> STATEMENT
%type <swizzleNode> SWIZZLE
%type <node> EXPRESSION ASSIGNMENT_EXPR

%%

PROGRAM
    : STATEMENTLIST { context->AdoptProgram($1); $$ = $1; }
    ;

STATEMENTLIST
    : STATEMENTLIST SEMICOLON %dprec 1 { $$ = $1; }
    | STATEMENTLIST SEMICOLON STATEMENT %dprec 1 { $$ = AppendStatement(context, $1, $3); }
    | STATEMENT %dprec 2 { $$ = CreateStatementList(context, $1); }
    ;

STATEMENT
    : EXPRESSION { $$ = $1; }
    ;

SWIZZLE
    : SWZ { $$ = NewSwizzleNode(context, $1); }
    ;

EXPRESSION
    : BOOLEAN { $$ = NewBoolConstant(context, $1); }
    | INTEGER { $$ = NewIntConstant(context, $1); }
    | FLOAT { $$ = NewFloatConstant(context, $1); }
    | IDENTIFIER { $$ = NewVariableNode(context, $1); }
    | EXPRESSION SWIZZLE %dprec 6 { $$ = NewSwizzleOpNode(context, $1, $2); }
    | BOOL_CAST EXPRESSION { $$ = NewCastNode(context, kBaseTypeBool, $2); }
    | INT_CAST EXPRESSION { $$ = NewCastNode(context, kBaseTypeInt, $2); }
    | FLOAT_CAST EXPRESSION { $$ = NewCastNode(context, kBaseTypeFloat, $2); }
    | EXPRESSION AND EXPRESSION %dprec 9 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpAnd); }
    | EXPRESSION OR EXPRESSION %dprec 9 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpOr); }
    | EXPRESSION EQUALS EXPRESSION %dprec 10 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpEquals); }
    | EXPRESSION NEQUALS EXPRESSION %dprec 10 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpNotEquals); }
    | EXPRESSION LT EXPRESSION %dprec 11 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpLess); }
    | EXPRESSION LE EXPRESSION %dprec 11 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpLessEqual); }
    | EXPRESSION GT EXPRESSION %dprec 11 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpGreater); }
    | EXPRESSION GE EXPRESSION %dprec 11 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpGreaterEqual); }
    | EXPRESSION PLUS EXPRESSION %dprec 12 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpPlus); }
    | EXPRESSION MINUS EXPRESSION %dprec 12 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpMinus); }
    | EXPRESSION MUL EXPRESSION %dprec 13 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpMul); }
    | EXPRESSION DIV EXPRESSION %dprec 13 { $$ = NewBinaryOpNode(context, $1, $3, kExpressionOpDiv); }
    | NOT EXPRESSION %dprec 14 { $$ = NewUnaryOpNode(context, $2, kExpressionOpNot); }
    | MINUS EXPRESSION %prec NEG %dprec 14 { $$ = NewUnaryOpNode(context, $2, kExpressionOpNeg); }
    | LEFT EXPRESSION RIGHT %dprec 16 { $$ = $2; }
    | ASSIGNMENT_EXPR %dprec 15 { $$ = $1; }
    | FVEC4 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeFloat, 4, $3, $5, $7, $9); }
    | FVEC4 LEFT EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeFloat, 4, $3, $3, $3, $3); }
    | IVEC4 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeInt, 4, $3, $5, $7, $9); }
    | IVEC4 LEFT EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeInt, 4, $3, $3, $3, $3); }
    | BVEC4 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeBool, 4, $3, $5, $7, $9); }
    | BVEC4 LEFT EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeBool, 4, $3, $3, $3, $3); }
    | FVEC3 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeFloat, 3, $3, $5, $7, nullptr); }
    | FVEC3 LEFT EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeFloat, 3, $3, $3, $3, nullptr); }
    | IVEC3 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeInt, 3, $3, $5, $7, nullptr); }
    | IVEC3 LEFT EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeInt, 3, $3, $3, $3, nullptr); }
    | BVEC3 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeBool, 3, $3, $5, $7, nullptr); }
    | BVEC3 LEFT EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeBool, 3, $3, $3, $3, nullptr); }
    | FVEC2 LEFT EXPRESSION COMMA EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeFloat, 2, $3, $5, nullptr, nullptr); }
    | FVEC2 LEFT EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeFloat, 2, $3, $3, nullptr, nullptr); }
    | IVEC2 LEFT EXPRESSION COMMA EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeInt, 2, $3, $5, nullptr, nullptr); }
    | IVEC2 LEFT EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeInt, 2, $3, $3, nullptr, nullptr); }
    | BVEC2 LEFT EXPRESSION COMMA EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeBool, 2, $3, $5, nullptr, nullptr); }
    | BVEC2 LEFT EXPRESSION RIGHT { $$ = NewVectorConstructor(context, kBaseTypeBool, 2, $3, $3, nullptr, nullptr); }
    ;

ASSIGNMENT_EXPR
    : IDENTIFIER ASSIGNMENT EXPRESSION { $$ = NewAssignmentNode(context, NewVariableNode(context, $1), $3, nullptr); }
    | IDENTIFIER SWIZZLE ASSIGNMENT EXPRESSION { $$ = NewAssignmentNode(context, NewVariableNode(context, $1), $4, $2); }
    ;

%%

void ExpressionGrammarPrint(FILE*, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleVA(format, args);
    va_end(args);
}

int ExpressionParse(void* scanner, ExpressionContext* context)
{
    return Expressionparse(scanner, context);
}

int ExpressionParserStateCount()
{
    return YYNSTATES;
}
